#include "app/uidemo01.h"

#include "monitor/batch_progress.h"
#include "session/board_session.h"
#include "session/console_job.h"
#include "session/firmware_job.h"
#include "upgrade/access_code.h"
#include "upgrade/upgrade_page_view.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include "ui_uidemo01.h"

#include <QDebug>
#include <QFileInfo>

void UIDemo01::placeUpgradePage() {
    upgradePage = new UpgradePageView(ui->page4);
    ui->page4Layout->addWidget(upgradePage);
    connect(upgradePage, &UpgradePageView::selectFirmwareClicked, this, &UIDemo01::selectFirmware);
    connect(upgradePage, &UpgradePageView::startUpgradeClicked, this, &UIDemo01::startUpgrade);
    connect(upgradePage, &UpgradePageView::sendClicked, this, &UIDemo01::sendConsoleBytes);
    connect(upgradePage, &UpgradePageView::showLogClicked, this, &UIDemo01::AskAccessCode);
    connect(session, &BoardSession::bytesSent, this, &UIDemo01::logSentFrame);
    connect(session, &BoardSession::bytesReceived, this, &UIDemo01::logReceivedBytes);
}

void UIDemo01::selectFirmware() {
    const QString path =
        Dialogs::getOpenFileName(this, QString(), QStringLiteral("."), tr("固件(*.bin *.hex)"));
    qDebug() << "get firmware file:" << path;
    upgradePage->setFirmwarePath(path);
}

void UIDemo01::startUpgrade() {
    const QString path = upgradePage->firmwarePath();
    // Loaded at the click on start, not when the file was chosen, so a file rebuilt in between is
    // sent in its new state.
    const firmware::Loaded loaded = firmware::load(path);
    if (loaded.problem == firmware::LoadProblem::TooLarge) {
        Dialogs::warning(nullptr, tr("文件太大"));
        return;
    }
    if (loaded.problem != firmware::LoadProblem::None) {
        Dialogs::warning(nullptr, tr("文件错误！"));
        return;
    }
    // Loading and confirmation come before stopReading: a bad file or a declined question leaves
    // the reading undisturbed.
    if (!confirmUpgrade(path, loaded.image))
        return;
    // Kept in a member, and the data is taken from that member, because loaded ends with this
    // function while the job runs on.
    firmwareImage = loaded.image;
    firmwareData = firmwareImage.bytes();
    stopReading();
    firmwareSize = firmwareImage.size();
    firmwarePackets = firmwareImage.packetCount();
    auto* job = new FirmwareJob(firmwareImage);
    runJob(job, [this, job](const JobResult& result) { reportUpgrade(job->lastStep(), result); });
}

// The one operation that can leave a board without working firmware: the engineer sees which
// image goes out before anything is sent.
bool UIDemo01::confirmUpgrade(const QString& path, const firmware::Image& image) {
    // The check values are padded with zeros to a fixed width: a CRC of 10 shows as 0x0a and a sum
    // of 255 as 0x00ff.
    const QString text =
        tr("确定要升级此固件吗？\n文件：%1\n大小：%2 字节\n包数：%3\nCRC-8：0x%4\n校验和：0x%5")
            .arg(QFileInfo(path).fileName())
            .arg(image.size())
            .arg(image.packetCount())
            .arg(image.crc(), 2, 16, QLatin1Char('0'))
            .arg(image.sum(), 4, 16, QLatin1Char('0'));
    return Dialogs::question(this, text);
}

void UIDemo01::onOtaTotalReply() {
    qDebug() << "CMD_ID_WRITE_OTA_TOTAL";
}

void UIDemo01::onOtaDataReply() {
    qDebug() << "CMD_ID_WRITE_OTA_DATA";
}

// A transfer that ended without the board's word (no reply, the port lost) is shown as failed by
// the batch's failure.
void UIDemo01::reportUpgrade(const firmware::Step& last, const JobResult& result) {
    if (result.ok()) {
        Dialogs::information(nullptr, QString(), tr("升级成功！"));
        return;
    }
    // Only a refusal gets a box of its own.
    if (result.status != JobResult::Refused)
        return;
    // A refused job has two causes: the board answered with a refusal status, which the message
    // explains, or its reply could not be understood.
    if (last.kind == firmware::Step::Refused)
        Dialogs::warning(nullptr, firmware::refusalMessage(last.status));
    else
        Dialogs::warning(nullptr, firmware::malformedReplyMessage());
}

// Refused while another operation waits for its replies.
void UIDemo01::sendConsoleBytes() {
    if (session->isBusy()) {
        ui->progressBar->setFormat(BatchProgress::failedText());
        return;
    }
    runJob(new ConsoleSendJob(trafficlog::parseHex(upgradePage->consoleDigits())),
           [this](const JobResult& result) {
               if (!result.ok())
                   ui->progressBar->setFormat(BatchProgress::failedText());
           });
}

void UIDemo01::logSentFrame(const QByteArray& ba) {
    // Uses the overload without a time, unlike the console, which passes its own.
    upgradePage->logTraffic(trafficlog::Direction::Sent, ba);
}

void UIDemo01::logReceivedBytes(const QByteArray& bytes) {
    upgradePage->logTraffic(trafficlog::Direction::Received, bytes);
}

void UIDemo01::AskAccessCode() {
    bool accepted = false;
    const QString code =
        Dialogs::getPassword(nullptr, tr("密码"), tr("请输入密码："), &accepted, tr("确定"), tr("取消"));
    if (accepted && accesscode::matches(code)) {
        upgradePage->enableLog();
        return;
    }
    Toast::popUp(this, tr("密码错误！"));
}
