#include "bridge/authority_file.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace authorityfile {

bool holdsCertificates(const QByteArray& pem) {
    BIO* text = BIO_new_mem_buf(pem.constData(), pem.size());
    if (!text)
        return false;
    STACK_OF(X509_INFO)* items = PEM_X509_INFO_read_bio(text, nullptr, nullptr, nullptr);
    BIO_free(text);
    // What the reading left on this thread's error queue is not the client's to find later.
    ERR_clear_error();
    if (!items)
        return false;
    int certificates = 0;
    for (int index = 0; index < sk_X509_INFO_num(items); ++index) {
        if (sk_X509_INFO_value(items, index)->x509)
            ++certificates;
    }
    sk_X509_INFO_pop_free(items, X509_INFO_free);
    return certificates > 0;
}

} // namespace authorityfile
