/*
 * Turns the bytes of a configuration into sections and entries in one pass, line by line. Each
 * line is decoded, trimmed and then skipped, opened as a new section or added to the section
 * opened last, so the order of lines decides where a key belongs. The first broken rule throws a
 * Problem, which parse() turns into its error text, so no partial result gets out.
 */
#include "bridge/ini_text.h"

#include <QTextCodec>

namespace initext {

namespace {

const QByteArray BYTE_ORDER_MARK = QByteArrayLiteral("\xEF\xBB\xBF");

// What is wrong, thrown from anywhere in the reading of the text and caught once.
struct Problem {
    QString line;
};

QString decoded(const QByteArray& bytes, int line) {
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    // An invalid byte counts in invalidChars, a character cut off by the end of the line in
    // remainingChars.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        throw Problem{QStringLiteral("line %1: not UTF-8 text").arg(line)};
    return text;
}

bool isComment(const QString& line) {
    return line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
}

void addSection(QList<Section>& sections, const QString& name, int line) {
    for (const Section& earlier : sections) {
        if (earlier.name == name)
            throw Problem{QStringLiteral("[%1]: section given twice (lines %2 and %3)")
                              .arg(name)
                              .arg(earlier.line)
                              .arg(line)};
    }
    sections.append({name, line, {}});
}

void addEntry(QList<Section>& sections, const QString& text, int line) {
    const int equals = text.indexOf(QLatin1Char('='));
    // The text comes trimmed, so an = at 0 means an empty key; anything later leaves at least one
    // character.
    if (equals <= 0)
        throw Problem{
            QStringLiteral("line %1: %2 is neither a [section] nor a key=value line").arg(line).arg(text)};
    const QString key = text.left(equals).trimmed();
    if (sections.isEmpty())
        throw Problem{QStringLiteral("%1: key outside any section").arg(key)};
    Section& section = sections.last();
    if (const Entry* earlier = section.find(key))
        throw Problem{QStringLiteral("[%1] %2: given twice (lines %3 and %4)")
                          .arg(section.name, key)
                          .arg(earlier->line)
                          .arg(line)};
    // Only the first = divides: "a = b=c" gives key "a" and value "b=c", and "a=" an empty value.
    section.entries.append({key, text.mid(equals + 1).trimmed(), line});
}

QList<Section> sectionsOf(QByteArray text) {
    if (text.startsWith(BYTE_ORDER_MARK))
        text.remove(0, BYTE_ORDER_MARK.size());
    QList<Section> sections;
    // Splitting before decoding is sound, as no multi-byte UTF-8 character contains the byte of
    // \n; trimming drops the \r of a CRLF ending.
    const QList<QByteArray> lines = text.split('\n');
    for (int index = 0; index < lines.size(); ++index) {
        const int line = index + 1;
        const QString content = decoded(lines.at(index), line).trimmed();
        if (isComment(content))
            continue;
        if (content.startsWith(QLatin1Char('[')) && content.endsWith(QLatin1Char(']')))
            addSection(sections, content.mid(1, content.size() - 2).trimmed(), line);
        else
            addEntry(sections, content, line);
    }
    return sections;
}

} // namespace

const Entry* Section::find(const QString& key) const {
    for (const Entry& entry : entries) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

// Writes to error only on failure, when it must not be null.
std::optional<QList<Section>> parse(const QByteArray& text, QString* error) {
    try {
        return sectionsOf(text);
    } catch (const Problem& problem) {
        *error = problem.line;
        return std::nullopt;
    }
}

} // namespace initext
