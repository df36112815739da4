#pragma once

#include "link/connection_settings.h"
#include "link/port_access.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The byte line under the link: a serial port, or in tests a board model in the same process.
// A lost line is closed once, from the event loop, and reported by lost(); opening or closing it
// before then cancels the report.
class Transport : public QObject {
    Q_OBJECT
public:
    // Closes the line if it is open, then opens it by name with the parameters. A name the line
    // does not take keeps the one it had. Returns whether the line is open.
    bool open(const QString& name, const SerialParameters& parameters);
    void close();

    virtual bool isOpen() const = 0;
    // The name last taken by open(), as it was given.
    virtual QString name() const = 0;
    // Sends the bytes at once; nothing when the line is closed.
    virtual void write(const QByteArray& bytes) = 0;
    virtual QByteArray readAll() = 0;
    // Drops every received byte not yet read; returns how many there were.
    virtual int clearInput() = 0;
    virtual qint32 baudRate() const = 0;
    virtual QString errorString() const = 0;
    // Why the last open failed, as far as the user can act on it; None after an open that worked.
    virtual PortOpenFailure openFailure() const { return PortOpenFailure::None; }

signals:
    void readyRead();
    // The line went away and has been closed.
    void lost(const QString& reason);

protected:
    virtual bool openLine(const QString& name, const SerialParameters& parameters) = 0;
    virtual void closeLine() = 0;
    // The line has gone away: it is closed later, outside whatever reported it.
    void lineLost();

private:
    void closeLostLine();

    bool lossPending = false;
};
