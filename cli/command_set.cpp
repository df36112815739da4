/*
 * Stores one parameter, given by key and text, on the board and checks the result. The text
 * becomes an ImageEdit, a function that changes the field inside a buffer laid out like the whole
 * image; FieldWriteJob gets it for the write, and holdsEdit applies it again to judge what was
 * read back. An unknown key or unusable value ends with the usage code before any job runs. A
 * failed job, a field not sent back or a differing value ends with the failure code.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "params/field_codec.h"
#include "params/parameter_json.h"
#include "session/parameter_jobs.h"

#include <QDate>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {

// A packed date holds seven bits of years.
const QDate EARLIEST_DATE(fieldcodec::FIRST_YEAR, 1, 1);
// Seven bits count 0 to 127, so the last year that fits is FIRST_YEAR + 127.
const QDate LATEST_DATE(fieldcodec::FIRST_YEAR + 127, 12, 31);

QString keyOf(const eeprommap::Field& field) {
    return QLatin1String(field.key);
}

// Each maker takes the value as `params` prints it and gives the edit that stores it, the way the
// parameter page stores what was typed; or error says what the field takes.
std::optional<ImageEdit> numberEdit(const eeprommap::Field& field, const QString& text, QString& error) {
    const fieldcodec::Range range = fieldcodec::entryRange(field);
    bool ok = false;
    // Base 10 only, so "0x10" is refused; a number too large for 64 bits clears ok. The edit
    // returned below holds the field by reference, as those of the other makers do, so the field
    // must outlive it.
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok && range.contains(value))
        return [&field, value](uint8_t* image) { fieldcodec::storeNumber(field, value, image); };
    error = QStringLiteral("%1 takes an integer from %2 to %3, not \"%4\"")
                .arg(keyOf(field))
                .arg(range.lowest)
                .arg(range.highest)
                .arg(escapedForTerminal(text));
    return std::nullopt;
}

// Printable ASCII only, as the page lets it be typed: the board gives it back as it was.
std::optional<ImageEdit> textEdit(const eeprommap::Field& field, const QString& text, QString& error) {
    static const QRegularExpression printable(QStringLiteral("^[\\x20-\\x7e]*$"));
    // Only ASCII gets through, so each character is one byte. An empty text is accepted and stored
    // as well.
    if (text.size() <= field.textArea() && printable.match(text).hasMatch())
        return [&field, text](uint8_t* image) { fieldcodec::storeText(field, text, image); };
    error = QStringLiteral("%1 takes at most %2 printable ASCII characters, not \"%3\"")
                .arg(keyOf(field))
                .arg(field.textArea())
                .arg(escapedForTerminal(text));
    return std::nullopt;
}

std::optional<ImageEdit> dateEdit(const eeprommap::Field& field, const QString& text, QString& error) {
    // Gives an invalid date for text in another form and for days that do not exist, such as
    // 2023-02-30.
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid() && date >= EARLIEST_DATE && date <= LATEST_DATE)
        return [&field, date](uint8_t* image) { fieldcodec::storeDate(field, date, image); };
    error = QStringLiteral("%1 takes a date from %2 to %3 (yyyy-MM-dd), not \"%4\"")
                .arg(keyOf(field), EARLIEST_DATE.toString(Qt::ISODate), LATEST_DATE.toString(Qt::ISODate),
                     escapedForTerminal(text));
    return std::nullopt;
}

std::optional<ImageEdit> choiceEdit(const eeprommap::Field& field, const QString& text, QString& error) {
    const QStringList& items = eeprommap::choiceList(field.list);
    // Case is ignored, and the first match wins if a name occurs twice.
    const auto item = std::find_if(items.cbegin(), items.cend(), [&text](const QString& name) {
        return name.compare(text, Qt::CaseInsensitive) == 0;
    });
    // What gets stored is the position in the list, counted from 0: the third name gives index 2.
    // It is worked out here, so the edit keeps no iterator.
    if (item != items.cend())
        return [&field, index = static_cast<int>(item - items.cbegin())](uint8_t* image) {
            fieldcodec::storeChoice(field, index, image);
        };
    error = QStringLiteral("%1 takes one of %2, not \"%3\"")
                .arg(keyOf(field), items.join(QStringLiteral(", ")), escapedForTerminal(text));
    return std::nullopt;
}

// Text is the fallback: a format that is no number, choice or date is stored as characters.
std::optional<ImageEdit> fieldEdit(const eeprommap::Field& field, const QString& text, QString& error) {
    if (field.isNumber())
        return numberEdit(field, text, error);
    if (field.isChoice())
        return choiceEdit(field, text, error);
    if (field.format == eeprommap::Format::Date)
        return dateEdit(field, text, error);
    return textEdit(field, text, error);
}

// The edit changes nothing of the field in what the board sent back.
bool holdsEdit(const eeprommap::Field& field, const ImageEdit& edit, const uint8_t* readBack) {
    // The edit works on a copy, so the bytes read back stay as they are for the comparison and for
    // printing.
    bulkwrite::Image edited = bulkwrite::copyOf(readBack);
    edit(edited.data());
    // Bits of other fields in the same bytes come from the read-back itself and cannot cause a
    // mismatch. If a field were the low four bits and 5 was asked, a byte 0xA5 stays 0xA5 and
    // passes, while 0xA6 becomes 0xA5 and fails.
    return std::equal(readBack + field.offset, readBack + field.offset + field.width,
                      edited.data() + field.offset);
}

int failed(const QString& text) {
    printError(text);
    return exitcode::FAILED;
}

// The field as the board sent it back, as `params` prints it.
int printReadBack(const eeprommap::Field& field, const ImageEdit& edit, const QString& asked,
                  const BoardImage& image) {
    // Comparing makes sense only for bytes the board really sent; others would say nothing about
    // what it holds.
    if (!image.isFromBoard(field.offset, field.width))
        return failed(QStringLiteral("the board did not send %1 back").arg(keyOf(field)));
    // Printed before the comparison, so the output shows the value the board holds even when it is
    // not the one asked for.
    const QJsonObject result{{keyOf(field), parametersJson(image.bytes()).value(keyOf(field))}};
    printResult(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    if (holdsEdit(field, edit, image.bytes()))
        return exitcode::OK;
    return failed(QStringLiteral("the board holds %1 %2, not %3")
                      .arg(keyOf(field), escapedForTerminal(fieldcodec::displayText(field, image.bytes())),
                           escapedForTerminal(asked)));
}

} // namespace

// Writes the one field, keeping the other bits of its bytes as the board holds them, and reads it
// back.
int runSet(LinkSession& session, const CliOptions& options) {
    // Both arguments must be present when this is called, as at() needs a valid index.
    const QString& name = options.commandArguments.at(0);
    const QString& value = options.commandArguments.at(1);
    const eeprommap::Field* field = eeprommap::fieldByKey(name);
    if (!field) {
        printError(QStringLiteral("unknown parameter \"%1\" (kelvane-cli params prints the keys)")
                       .arg(escapedForTerminal(name)));
        return exitcode::USAGE;
    }
    QString error;
    // The value is checked completely before the job is made, so a typing error causes no traffic
    // to the board.
    const std::optional<ImageEdit> edit = fieldEdit(*field, value, error);
    if (!edit) {
        printError(error);
        return exitcode::USAGE;
    }
    // The read-back is required: printReadBack judges the session's image, which must hold the
    // bytes sent after the write.
    FieldWriteJob write(field->offset, field->width, *edit, FieldWriteJob::ReadBack::Yes);
    if (!session.runToEnd(write))
        return exitcode::FAILED;
    return printReadBack(*field, *edit, value, session.board().image());
}
