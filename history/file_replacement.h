#pragma once

#include <QString>

// A file written under a temporary name in the target's folder and renamed over the target only
// once it is complete, for writers that open a path themselves. Until then an existing file of
// the target's name stays as it was, and a failed or abandoned write leaves nothing behind.
class FileReplacement {
public:
    explicit FileReplacement(const QString& target);
    // Removes the temporary file unless it was committed.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The temporary file to write, created empty; empty when the folder does not take it.
    QString temporaryPath() const { return temporary; }
    // The system's reason when the temporary file could not be created.
    QString errorString() const { return failure; }
    QString folder() const;
    // Renames the temporary file over the target, which keeps its permissions if it existed.
    bool commit();

private:
    QString target;
    QString temporary;
    QString failure;
};
