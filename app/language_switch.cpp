/*
 * Toggles between two translation files, keeping at most one translator installed and owning it
 * for as long as the application uses it.
 */
#include "app/language_switch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

LanguageSwitch::LanguageSwitch(QStringList searchDirs) : searchDirs(std::move(searchDirs)) {}

LanguageSwitch::~LanguageSwitch() {
    removeTranslator();
}

QStringList LanguageSwitch::defaultSearchDirs() {
    return {QStringLiteral("./translations"),
            QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
}

QString LanguageSwitch::toggle() {
    removeTranslator();
    // Starting from false, the first toggle looks for en.qm and the second for cn.qm, even if the
    // first found nothing.
    english = !english;
    const QString path = locate(english ? QStringLiteral("en.qm") : QStringLiteral("cn.qm"));
    // Loaded into a local first, so a failed load leaves the member null and removeTranslator()
    // has nothing to undo.
    auto candidate = std::make_unique<QTranslator>();
    if (path.isEmpty() || !candidate->load(path))
        return QString();
    translator = std::move(candidate);
    QCoreApplication::installTranslator(translator.get());
    return path;
}

void LanguageSwitch::removeTranslator() {
    if (!translator)
        return;
    QCoreApplication::removeTranslator(translator.get());
    translator.reset();
}

QString LanguageSwitch::locate(const QString& fileName) const {
    for (const QString& dir : searchDirs) {
        const QString path = QDir(dir).filePath(fileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}
