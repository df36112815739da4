/*
 * Turns an access code into a salted PBKDF2 hash and checks typed codes against it. store() draws
 * a new salt, lets encode() build the text form and writes it to the settings; matches() reads
 * that text back, or takes the built-in one, and hands it to verify(). verify() repeats the
 * derivation with the salt and iteration count found in the text, so hashes stored with another
 * count stay valid.
 */
#include "upgrade/access_code.h"

#include "settings/settings_scope.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>

namespace accesscode {

namespace {

const char KEY[] = "AccessCodeHash";
const char SCHEME[] = "pbkdf2-sha256";
// Bounds the work a stored value can demand, since verify() takes the count from the settings and
// would otherwise compute for a very long time.
constexpr int MAX_ITERATIONS = 10000000;

// The hash of the code the board's service engineers are given, computed once, off line.
const char DEFAULT_HASH[] = "pbkdf2-sha256:100000:146ad1eaf3af4ced52ec78bbd2c8a508:"
                            "a56dbdd1af719bdd806ca11ab126a2756ed64b1a9440f326cccc6fda0d89d78c";

// PBKDF2 with HMAC-SHA256, one block of output (32 bytes).
QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // PBKDF2 appends the block number to the salt as four big-endian bytes; with one block of
    // output it is 1.
    mac.addData(QByteArray::fromHex("00000001"));
    QByteArray block = mac.result();
    QByteArray derived = block;
    // Starts at 1 because the first round is done above. Each round hashes the previous block and
    // XORs the result into the output, so the rounds cannot be skipped.
    for (int i = 1; i < iterations; ++i) {
        // reset() clears the message but keeps the key, so the password is set once.
        mac.reset();
        mac.addData(block);
        block = mac.result();
        for (int k = 0; k < derived.size(); ++k)
            derived[k] = static_cast<char>(derived[k] ^ block[k]);
    }
    return derived;
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    char difference = 0;
    // Differences are gathered with OR, so the running time does not tell how many leading bytes
    // agree.
    for (int i = 0; i < a.size(); ++i)
        difference = static_cast<char>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

QByteArray freshSalt() {
    static_assert(SALT_SIZE % sizeof(quint32) == 0, "the salt is drawn in 32-bit words");
    QByteArray salt(SALT_SIZE, '\0');
    // 16 bytes are filled as four 32-bit words from the system's random source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()),
                                          SALT_SIZE / sizeof(quint32));
    return salt;
}

} // namespace

QString encode(const QString& code, const QByteArray& salt, int iterations) {
    const QByteArray hash = pbkdf2(code.toUtf8(), salt, iterations);
    return QStringLiteral("%1:%2:%3:%4")
        .arg(QLatin1String(SCHEME))
        .arg(iterations)
        .arg(QLatin1String(salt.toHex()), QLatin1String(hash.toHex()));
}

bool verify(const QString& code, const QString& stored) {
    const QStringList fields = stored.split(QLatin1Char(':'));
    // SCHEME contains no colon, so a readable form splits into exactly four fields.
    if (fields.size() != 4 || fields[0] != QLatin1String(SCHEME))
        return false;
    bool ok = false;
    const int iterations = fields[1].toInt(&ok);
    if (!ok || iterations < 1 || iterations > MAX_ITERATIONS)
        return false;
    const QByteArray salt = QByteArray::fromHex(fields[2].toLatin1());
    const QByteArray expected = QByteArray::fromHex(fields[3].toLatin1());
    return sameBytes(pbkdf2(code.toUtf8(), salt, iterations), expected);
}

bool matches(const QString& code) {
    if (code.isEmpty())
        return false;
    const QSettings settings{settingsstore::programOrganisation(), settingsstore::applicationName()};
    const QString stored = settings.value(QLatin1String(KEY)).toString();
    // The default applies only when nothing is stored. A damaged value fails in verify() and
    // matches no code.
    return verify(code, stored.isEmpty() ? QLatin1String(DEFAULT_HASH) : stored);
}

bool store(const QString& code) {
    if (code.isEmpty())
        return false;
    QSettings settings{settingsstore::programOrganisation(), settingsstore::applicationName()};
    settings.setValue(QLatin1String(KEY), encode(code, freshSalt()));
    // QSettings buffers writes, so the status shows a failed write only after sync().
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace accesscode
