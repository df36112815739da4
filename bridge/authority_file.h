#pragma once

#include <QByteArray>

// The file of the authority that signed the broker's certificate, as the TLS library reads it when
// the client connects.
namespace authorityfile {

// Whether the text holds at least one certificate in PEM form and nothing that stops its reading
// (a certificate cut short, a damaged one).
bool holdsCertificates(const QByteArray& pem);

} // namespace authorityfile
