#pragma once

#include <QHash>
#include <QTranslator>

// Stands in for a loaded translation file: the texts of one context come back translated, by the
// given table where it has them and otherwise as "en:" and the source text.
class FakeTranslator : public QTranslator {
public:
    explicit FakeTranslator(const char* context, const QHash<QString, QString>& table = {})
        : context(context), table(table) {}

    QString translate(const char* textContext, const char* sourceText, const char* = nullptr,
                      int = -1) const override {
        if (qstrcmp(textContext, context) != 0)
            return QString();
        const QString source = QString::fromUtf8(sourceText);
        return table.value(source, QStringLiteral("en:") + source);
    }
    bool isEmpty() const override { return false; }

private:
    const char* context;
    QHash<QString, QString> table;
};
