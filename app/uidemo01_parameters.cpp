#include "app/uidemo01.h"

#include "app/operation_status.h"
#include "monitor/battery_page_view.h"
#include "monitor/op_mode.h"
#include "params/afe_registers.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "params/parameter_backup.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"
#include "session/parameter_jobs.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include "ui_uidemo01.h"

#include <QCoreApplication>
#include <QDateEdit>
#include <QDebug>

namespace {

// A board that kept nothing differs in hundreds of places; the box lists the first ones.
constexpr int LISTED_DIFFERENCES = 20;
const char* const FILE_CAPTION = "eeprom files";
const char* const FILE_FILTER = "*.eeprom";

} // namespace

void UIDemo01::connectParameterPage() {
    connect(parameterPage, &ParameterPageView::readClicked, this, &UIDemo01::ReadAllParameters);
    connect(parameterPage, &ParameterPageView::writeAllClicked, this, &UIDemo01::WriteAllParameters);
    connect(parameterPage, &ParameterPageView::templateClicked, this, &UIDemo01::LoadDefaultTemplate);
    connect(parameterPage, &ParameterPageView::importClicked, this, &UIDemo01::ImportParameters);
    connect(parameterPage, &ParameterPageView::exportClicked, this, &UIDemo01::ExportParameters);
    connect(parameterPage, &ParameterPageView::lineEditConfirmed, this, &UIDemo01::WriteOneParameter);
    connect(parameterPage, &ParameterPageView::choiceChanged, this, &UIDemo01::WriteChoiceParameter);
    connect(parameterPage, &ParameterPageView::productionDateChanged, this, &UIDemo01::WriteProductionDate);
}

void UIDemo01::ShowParameters(const uint8_t* image, bool quiet) {
    parameterPage->showImage(image);
    batteryPage->showBalanceSettings(image);
    // Kept for toggleSwitchBit, which works out the opposite state from it, and set before
    // showSwitchState, which draws from it.
    switchFlags = image[eeprommap::SWITCH_FLAGS];
    showSwitchState();
    // quiet leaves out only this dump; the display is updated either way.
    if (!quiet)
        DumpAfeRegisters(image);
}

// The reply passed in is not used: the values come from the session's image, and only in those
// modes that refresh the parameters.
void UIDemo01::OnBatchFinished(RSP_READ_EEPROM_DATA*) {
    if (refreshesParameters(opMode))
        ShowParameters(session->image().bytes(), false);
}

void UIDemo01::ReadAllParameters() {
    stopReading();
    runJob(new ParameterReadJob);
}

void UIDemo01::WriteAllParameters() {
    // Checked before stopReading, so a refused write leaves the running reading alone.
    if (!session->image().isWhole()) {
        Dialogs::warning(this, tr("请先读取参数或导入参数文件"));
        return;
    }
    stopReading();
    // The edits are taken from the page as the job is built. The job gets the backup as a
    // function, which it calls with the board's bytes.
    auto* job = new ParameterWriteJob(parameterPage->edits(),
                                      [this](const uint8_t* board) { return backUpBoardImage(board); });
    runJob(job, [this, job](const JobResult& result) { reportWrite(*job, result); });
}

parameterbackup::Outcome UIDemo01::backUpBoardImage(const uint8_t* board) {
    const parameterbackup::Outcome backup =
        parameterbackup::save(parameterbackup::directory(), board, static_cast<uint8_t>(batteryAddress));
    if (backup.saved())
        qDebug() << "parameter backup" << backup.path;
    else
        qWarning().noquote() << "parameter backup failed, nothing was written:" << backup.error;
    // Returned on failure too: the job keeps the outcome, and reportWrite takes the error text
    // from there.
    return backup;
}

void UIDemo01::reportWrite(const ParameterWriteJob& job, const JobResult& result) {
    if (result.ok()) {
        parameterPage->showImage(session->image().bytes());
        Toast::popUp(this, tr("写入成功"));
        return;
    }
    if (job.backupFailed()) {
        operation->fail();
        Dialogs::warning(this, tr("备份文件保存失败") + QLatin1Char('\n') + job.backup().error);
        return;
    }
    const QVector<bulkwrite::Difference>& differences = job.differences();
    if (differences.isEmpty())
        return;
    operation->fail();
    ShowParameters(session->image().bytes(), false);
    QStringList lines{tr("写入校验失败，板上的参数与写入的不同：")};
    for (const bulkwrite::Difference& difference : differences.mid(0, LISTED_DIFFERENCES)) {
        const QString name = difference.field ? ParameterPageView::fieldName(*difference.field) : QString();
        lines << bulkwrite::describe(difference, name);
    }
    if (differences.size() > LISTED_DIFFERENCES)
        lines << tr("还有 %1 处不同").arg(differences.size() - LISTED_DIFFERENCES);
    Dialogs::warning(this, lines.join(QLatin1Char('\n')));
}

void UIDemo01::WriteOneParameter(QLineEdit* edit) {
    writeParameterField(edit->objectName());
}

void UIDemo01::WriteChoiceParameter(QComboBox* box) {
    writeParameterField(box->objectName());
}

void UIDemo01::WriteProductionDate() {
    writeParameterField(parameterPage->productionDateEdit()->objectName());
}

// The widget's object name is the key to the parameter's field. Renaming a widget without its
// entry in the map breaks the link: no field is found and nothing is written.
void UIDemo01::writeParameterField(const QString& widgetName) {
    const eeprommap::Field* field = eeprommap::fieldByWidget(widgetName);
    if (!field)
        return;
    // Comes after the lookup, so that an unknown widget does not interrupt the reading.
    stopReading();
    runJob(new FieldWriteJob(field->offset, field->width, parameterPage->fieldEdit(*field)));
}

void UIDemo01::LoadDefaultTemplate() {
    loadParameterFile(QCoreApplication::applicationDirPath() + QStringLiteral("/default.bin"),
                      tr("请确认defaut.bin文件"));
}

void UIDemo01::ImportParameters() {
    const QString path = Dialogs::getOpenFileName(nullptr, QLatin1String(FILE_CAPTION), QStringLiteral("."),
                                                  QLatin1String(FILE_FILTER));
    qDebug() << "getOpenFileName: " << path;
    // The path is empty when the dialog was cancelled.
    if (path.isEmpty())
        return;
    loadParameterFile(path, tr("参数文件格式错误"));
}

// The values now come from the file, not from the board: no calibration computes from them.
void UIDemo01::loadParameterFile(const QString& path, const QString& refusal) {
    // Loaded into a local image first, so a file that is refused leaves the session's image as it
    // was.
    bulkwrite::Image image{};
    if (!EepromFile::load(path, image.data())) {
        Dialogs::warning(this, refusal);
        return;
    }
    // The session's image changes before the display, which is drawn from it. Nothing is sent to
    // the board here.
    session->image().load(image.data());
    ShowParameters(session->image().bytes(), false);
}

void UIDemo01::ExportParameters() {
    const QString path = Dialogs::getSaveFileName(this, QLatin1String(FILE_CAPTION), QStringLiteral("tarnix"),
                                                  QLatin1String(FILE_FILTER));
    qDebug() << "getSaveFileName: " << path;
    if (path.isEmpty())
        return;
    QString reason;
    // Saves the session's image; text typed on the page is not read here.
    if (!EepromFile::save(path, session->image().bytes(), &reason))
        Dialogs::warning(this, tr("文件保存失败") + QLatin1Char('\n') + reason);
}
