#pragma once

#include <QByteArray>
#include <QString>

// The access code that unlocks the traffic log. Only a salted, iterated hash of it is kept
// (PBKDF2-HMAC-SHA256), in the per-user settings store under organisation "kelvane", application
// "Com", key AccessCodeHash, as "pbkdf2-sha256:ITERATIONS:SALT:HASH" with salt and hash in
// hexadecimal. Without a stored value the built-in default code's hash applies.
namespace accesscode {

constexpr int ITERATIONS = 100000;
constexpr int SALT_SIZE = 16;

// Whether code is the access code: exactly, case-sensitive, not trimmed; never an empty code.
bool matches(const QString& code);
// Stores the hash of a new code with a fresh salt; false for an empty code or an unwritable store.
bool store(const QString& code);

// The stored form of code hashed with salt.
QString encode(const QString& code, const QByteArray& salt, int iterations = ITERATIONS);
// Whether code hashes to the stored form; false for a form that cannot be read.
bool verify(const QString& code, const QString& stored);

} // namespace accesscode
