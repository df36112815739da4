#include "app/single_instance.h"

#include <QCoreApplication>

SingleInstanceGuard::SingleInstanceGuard(const QString& key) : memory(key) {}

QString SingleInstanceGuard::applicationKey() {
    return QCoreApplication::organizationName() + QCoreApplication::applicationName();
}

bool SingleInstanceGuard::tryAcquire() {
    releaseOrphanedSegment();
    return memory.create(SEGMENT_SIZE, QSharedMemory::ReadWrite);
}

void SingleInstanceGuard::releaseOrphanedSegment() {
    // Detaching the last attachment destroys the segment; with a live holder it stays.
    if (memory.attach(QSharedMemory::ReadOnly))
        memory.detach();
}
