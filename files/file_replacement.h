#pragma once

#include <QByteArray>
#include <QString>

// A file written under a temporary name in the target's folder, handed to the disk and only then
// renamed over the target. Until the rename an existing file of the target's name stays as it
// was; after it the target is the whole new file, also across a power cut; a failed or abandoned
// write leaves nothing behind.
class FileReplacement {
public:
    explicit FileReplacement(const QString& target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file, created empty, for writers that open a path themselves; empty when the
    // folder does not take it.
    QString temporaryPath() const { return temporary; }
    // The system's reason for the last step that failed.
    QString errorString() const { return failure; }
    QString folder() const;
    // Appends to the temporary file.
    bool write(const QByteArray& bytes);
    // Syncs the temporary file, renames it over the target (which keeps its permissions if it
    // existed) and syncs the folder, so that the new name survives a power cut too.
    bool commit();

private:
    bool fail();
    bool keepTargetPermissions();
    bool syncFolder();

    QString target;
    QString temporary;
    QString failure;
    int descriptor = -1;
};

namespace filereplacement {

// Replaces `target` by a file holding `contents`; false with the system's reason in `error`, and
// an existing target as it was.
bool replace(const QString& target, const QByteArray& contents, QString& error);

} // namespace filereplacement
