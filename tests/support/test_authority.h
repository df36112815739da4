/*
 * Makes throwaway TLS files by running the openssl program. All paths derive from one base path,
 * so the accessors name the files even before make() has written them. make() has to succeed
 * before the files are used; on failure the reason is kept for error().
 */
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// A certificate authority of the test's own, made with Debian's openssl in the test's folder: its
// certificate, and a certificate and key it signed for a broker on 127.0.0.1. Elliptic-curve keys,
// so making one takes milliseconds.
class TestAuthority {
public:
    TestAuthority(const QString& folder, const QString& name) : base(folder + QLatin1Char('/') + name) {}

    // False, with the reason in error(), when openssl fails.
    bool make() {
        QFile extensions(base + QStringLiteral("-server.cnf"));
        if (!extensions.open(QIODevice::WriteOnly) || extensions.write("subjectAltName=IP:127.0.0.1\n") < 0)
            return fail(QStringLiteral("cannot write ") + extensions.fileName());
        // Closing flushes the line to disk before the third openssl run reads it through -extfile.
        // Clients check an IP address against subjectAltName, so the signed certificate needs this
        // entry.
        extensions.close();
        // The order matters: the authority's key and certificate come first, then the server's key
        // and request, then the signing that needs them all. The && stops at the first failure, so
        // error() tells of that one. -nodes leaves the keys without a passphrase, so nothing
        // prompts.
        return openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                        "-days", "2", "-subj", "/CN=" + base.section('/', -1), "-keyout", base + "-ca.key",
                        "-out", certificate()}) &&
               openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                        "/CN=127.0.0.1", "-keyout", serverKey(), "-out", base + "-server.csr"}) &&
               openssl({"x509", "-req", "-in", base + "-server.csr", "-CA", certificate(), "-CAkey",
                        base + "-ca.key", "-set_serial", "1", "-days", "2", "-extfile", extensions.fileName(),
                        "-out", serverCertificate()});
    }

    QString certificate() const { return base + QStringLiteral("-ca.crt"); }
    QString serverCertificate() const { return base + QStringLiteral("-server.crt"); }
    QString serverKey() const { return base + QStringLiteral("-server.key"); }
    const QString& error() const { return failure; }

private:
    bool openssl(const QStringList& arguments) {
        QProcess run;
        // Merged channels put what openssl writes to standard error into the readAll() of the
        // failure text.
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QStringLiteral("openssl"), arguments);
        if (run.waitForFinished() && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0)
            return true;
        return fail(QStringLiteral("openssl %1: %2 %3")
                        .arg(arguments.join(' '), run.errorString(), QString::fromLocal8Bit(run.readAll())));
    }

    bool fail(const QString& why) {
        failure = why;
        return false;
    }

    const QString base;
    QString failure;
};
