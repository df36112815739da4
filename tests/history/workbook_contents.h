#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QVector>

// A workbook as openpyxl reads it back (read_workbook.py, run by the Debian python that has it).
struct WorkbookContents {
    QString error; // empty when the workbook could be read
    QStringList sheets;
    // Every row's values, an empty cell as an empty text, without the empty cells at the end.
    QVector<QStringList> rows;
    QStringList types;
    QStringList numberFormats;
    QStringList widths;

    static WorkbookContents read(const QString& path) {
        QProcess python;
        python.start(QStringLiteral(KELVANE_TEST_PYTHON), {QStringLiteral(WORKBOOK_READER_SCRIPT), path});
        WorkbookContents contents;
        if (!python.waitForFinished(120000) || python.exitCode() != 0) {
            contents.error = QString::fromUtf8(python.readAllStandardError());
            return contents;
        }
        const QJsonObject object = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        contents.sheets = texts(object[QStringLiteral("sheets")].toArray());
        for (const QJsonValue& row : object[QStringLiteral("rows")].toArray())
            contents.rows << withoutTrailingEmpties(texts(row.toArray()));
        contents.types = texts(object[QStringLiteral("types")].toArray());
        contents.numberFormats = texts(object[QStringLiteral("numberFormats")].toArray());
        contents.widths = texts(object[QStringLiteral("widths")].toArray());
        return contents;
    }

    static QStringList withoutTrailingEmpties(QStringList texts) {
        while (!texts.isEmpty() && texts.last().isEmpty())
            texts.removeLast();
        return texts;
    }

private:
    static QStringList texts(const QJsonArray& values) {
        QStringList all;
        for (const QJsonValue& value : values)
            all << value.toString();
        return all;
    }
};
