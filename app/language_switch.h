#pragma once

#include <QStringList>
#include <QTranslator>
#include <memory>

// Switches the program between its Chinese source texts and English. Each switch drops the
// installed translator and loads the other language's file ("en.qm" or "cn.qm") from the first
// search folder that has it; when none has it, no translator is installed. The flag flips either way.
class LanguageSwitch {
public:
    explicit LanguageSwitch(QStringList searchDirs = defaultSearchDirs());
    ~LanguageSwitch();
    LanguageSwitch(const LanguageSwitch&) = delete;
    LanguageSwitch& operator=(const LanguageSwitch&) = delete;

    // "./translations" in the working directory, then "translations" next to the executable.
    static QStringList defaultSearchDirs();

    bool isEnglish() const { return english; }
    // The file that was installed, empty when none could be loaded.
    QString toggle();

private:
    void removeTranslator();
    QString locate(const QString& fileName) const;

    const QStringList searchDirs;
    std::unique_ptr<QTranslator> translator;
    bool english = false;
};
