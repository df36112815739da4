#pragma once

#include "params/bulk_write.h"
#include "params/parameter_backup.h"
#include "session/board_image.h"
#include "session/board_job.h"

#include <QByteArray>
#include <QVector>
#include <functional>

// Every block of the parameter EEPROM read into the session's image. Fails unless the board
// answered all of them.
class ParameterReadJob : public BoardJob {
    Q_OBJECT
public:
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

private:
    int blocks = 0;
};

// What the user asked of the parameters, applied to an image: it sets the bits it owns and keeps
// every other bit of the image as it is.
using ImageEdit = std::function<void(uint8_t* image)>;

// A stretch of the parameter EEPROM changed as the user asked, in one write request; the session's
// image takes the bytes once the board acknowledges. Every bit of the stretch that the edit does not
// set is carried over from what the board sent since the last failure: where the session does not
// hold those bytes from the board, the job reads them first. With a read-back the stretch is read
// again right after the write, in the same batch, so that what is shown is what the board kept.
class FieldWriteJob : public BoardJob {
    Q_OBJECT
public:
    enum class ReadBack { No, Yes };

    FieldWriteJob(int offset, int width, ImageEdit edit, ReadBack readBack = ReadBack::No);
    // One bit of the switch byte switched on or off, read back afterwards.
    static FieldWriteJob* switchBit(int bit, bool on);

    bool writesToBoard() const override { return true; }
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

private:
    enum class Stage { ReadingFirst, Writing };

    bool carriesOverUnreadBytes(const BoardSession& session) const;
    void readFirst(BoardSession& session);
    void write(BoardSession& session);

    int offset;
    int width;
    ImageEdit edit;
    ReadBack readBack;
    Stage stage = Stage::Writing;
    BoardImage heldBefore; // the session's image when the job began
    QByteArray carried;    // per byte of the stretch, the bits the edit leaves as they are
    QByteArray bytes;
    bool acknowledged = false;
};

// The whole image written: what the board holds is read and saved first, then every block is
// written and read back, and the read-back is compared with what was sent.
class ParameterWriteJob : public BoardJob {
    Q_OBJECT
public:
    // Saves the board's image before anything is written.
    using BackupSaver = std::function<parameterbackup::Outcome(const uint8_t* board)>;
    enum class Stage { BackingUp, Writing, Verifying };

    // The image written is the board's, as read for the backup, with the bytes the session holds
    // from the host (a file, the template) and then the edit laid over it.
    ParameterWriteJob(ImageEdit edit, BackupSaver saveBackup)
        : edit(std::move(edit)), saveBackup(std::move(saveBackup)) {}
    // An edit that replaces the whole image.
    static ImageEdit replacingWith(const bulkwrite::Image& image);

    bool writesToBoard() const override { return true; }
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    const parameterbackup::Outcome& backup() const { return backedUp; }
    bool backupFailed() const { return !backedUp.error.isEmpty(); }
    // After a read-back that differs from what was sent.
    const QVector<bulkwrite::Difference>& differences() const { return left; }

private:
    void sendStage(BoardSession& session, Stage next);
    void afterBackupRead(BoardSession& session);

    ImageEdit edit;
    BoardImage hostLayer; // the session's image when the job began
    bulkwrite::Image sent{};
    BackupSaver saveBackup;
    Stage stage = Stage::BackingUp;
    int answered = 0;
    parameterbackup::Outcome backedUp;
    QVector<bulkwrite::Difference> left;
};
