#pragma once

#include "params/bulk_write.h"
#include "params/parameter_backup.h"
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

// A few bytes written in one request; the session's image takes them once the board acknowledges.
class FieldWriteJob : public BoardJob {
    Q_OBJECT
public:
    FieldWriteJob(uint16_t offset, const QByteArray& bytes) : offset(offset), bytes(bytes) {}

    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

private:
    uint16_t offset;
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

    ParameterWriteJob(const bulkwrite::Image& image, BackupSaver saveBackup)
        : sent(image), saveBackup(std::move(saveBackup)) {}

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

    bulkwrite::Image sent;
    BackupSaver saveBackup;
    Stage stage = Stage::BackingUp;
    int answered = 0;
    parameterbackup::Outcome backedUp;
    QVector<bulkwrite::Difference> left;
};
