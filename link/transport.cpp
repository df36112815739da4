/*
 * Opens and closes the line through the subclass's hooks and turns a reported loss into one queued
 * close, which lossPending lets open() and close() cancel.
 */
#include "link/transport.h"

bool Transport::open(const QString& name, const SerialParameters& parameters) {
    lossPending = false;
    if (isOpen())
        closeLine();
    return openLine(name, parameters);
}

void Transport::close() {
    lossPending = false;
    if (isOpen())
        closeLine();
}

void Transport::lineLost() {
    if (lossPending)
        return;
    lossPending = true;
    QMetaObject::invokeMethod(this, &Transport::closeLostLine, Qt::QueuedConnection);
}

// Does nothing when the line was closed or opened again since the loss.
void Transport::closeLostLine() {
    if (!lossPending || !isOpen())
        return;
    lossPending = false;
    // Taken before closeLine(), which may clear the error this text comes from.
    const QString reason = errorString();
    closeLine();
    emit lost(reason);
}
