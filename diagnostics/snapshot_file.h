#pragma once

#include "diagnostics/support_snapshot.h"

#include <QString>

namespace snapshotfile {

// Writes the snapshot to path: into a temporary file beside it, synced to the disk, then renamed
// over path, so an earlier file of that name survives a failed write. False with the reason.
bool save(const QString& path, const SupportSnapshot& snapshot, QString* error);
// The board of the snapshot in path; false with one line that names the file and what is wrong.
bool load(const QString& path, BoardRecord* board, QString* error);

} // namespace snapshotfile
