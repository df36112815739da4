#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/batch_runner.h"
#include "monitor/battery_page_view.h"
#include "monitor/op_mode.h"
#include "params/afe_registers.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "params/parameter_backup.h"
#include "params/parameter_page_view.h"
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
    // The link has cleared the image: it may not be written back until it is filled again.
    connect(manager, &SerialPortManager::OpFailEvent, this, [this] { parameterPage->writes().failed(); });
}

void UIDemo01::ShowParameters(const uint8_t* image, bool quiet) {
    parameterPage->showImage(image);
    batteryPage->showBalanceSettings(image);
    switchFlags = image[eeprommap::SWITCH_FLAGS];
    showSwitchState();
    if (!quiet)
        DumpAfeRegisters(image);
}

void UIDemo01::OnBatchFinished(RSP_READ_EEPROM_DATA*) {
    if (opMode == MODE_PARAM_WRITE) {
        continueBulkWrite();
        return;
    }
    parameterPage->writes().abandon();
    if (!refreshesParameters(opMode))
        return;
    noteCalibrationSource();
    if (opMode == MODE_PARAM_READ && isCompleteBlockBatch())
        parameterPage->writes().imageFilled();
    ShowParameters(manager->GetEeprom(), false);
}

// A read cycle of page 1 and a switch read-back are read batches too, but of fewer blocks.
bool UIDemo01::isCompleteBlockBatch() const {
    const BatchProgress& progress = batches->progress();
    return progress.maximum() == bulkwrite::BLOCKS && progress.value() == bulkwrite::BLOCKS;
}

void UIDemo01::ReadAllParameters() {
    stopReading();
    bulkwrite::queueBlockReads(*manager, static_cast<uint8_t>(batteryAddress));
    batches->begin(MODE_PARAM_READ, bulkwrite::BLOCKS);
}

void UIDemo01::WriteAllParameters() {
    bulkwrite::Tracker& writes = parameterPage->writes();
    if (!writes.mayWrite()) {
        Dialogs::warning(this, tr("请先读取参数或导入参数文件"));
        return;
    }
    stopReading();
    const bulkwrite::Image image = parameterPage->editedImage();
    writes.backupStarted(image.data());
    // What the board holds at this moment is read and saved before anything is written.
    bulkwrite::queueBlockReads(*manager, static_cast<uint8_t>(batteryAddress));
    batches->begin(MODE_PARAM_WRITE, bulkwrite::BLOCKS);
}

// The board's blocks are in: they are saved, then the image is written.
void UIDemo01::writeAfterBackup() {
    bulkwrite::Tracker& writes = parameterPage->writes();
    if (!isCompleteBlockBatch() || !backUpBoardImage()) {
        writes.abandon();
        return;
    }
    writes.writeStarted();
    bulkwrite::queueBlockWrites(*manager, static_cast<uint8_t>(batteryAddress), writes.imageToWrite().data());
    batches->begin(MODE_PARAM_WRITE, bulkwrite::BLOCKS);
}

bool UIDemo01::backUpBoardImage() {
    const QString path = parameterbackup::save(parameterbackup::directory(), manager->GetEeprom(),
                                               static_cast<uint8_t>(batteryAddress));
    if (path.isEmpty()) {
        warnAfterReply(tr("备份文件保存失败"), this);
        return false;
    }
    qDebug() << "parameter backup" << path;
    return true;
}

// The acknowledgements are in: the blocks are read back; the read-back is in: it is compared.
void UIDemo01::continueBulkWrite() {
    bulkwrite::Tracker& writes = parameterPage->writes();
    switch (writes.writeStage()) {
    case bulkwrite::Tracker::Stage::BackingUp:
        writeAfterBackup();
        break;
    case bulkwrite::Tracker::Stage::Writing:
        writes.acknowledged();
        bulkwrite::queueBlockReads(*manager, static_cast<uint8_t>(batteryAddress));
        batches->begin(MODE_PARAM_WRITE, bulkwrite::BLOCKS);
        break;
    case bulkwrite::Tracker::Stage::Verifying:
        reportVerification(writes.verify(manager->GetEeprom()));
        break;
    case bulkwrite::Tracker::Stage::Idle:
        break;
    }
}

void UIDemo01::reportVerification(const QVector<bulkwrite::Difference>& differences) {
    if (differences.isEmpty()) {
        parameterPage->showImage(manager->GetEeprom());
        Toast::popUp(this, tr("写入成功"));
        return;
    }
    batches->fail();
    ShowParameters(manager->GetEeprom(), false);
    QStringList lines{tr("写入校验失败，板上的参数与写入的不同：")};
    for (const bulkwrite::Difference& difference : differences.mid(0, LISTED_DIFFERENCES)) {
        const QString name = difference.field ? ParameterPageView::fieldName(*difference.field) : QString();
        lines << bulkwrite::describe(difference, name);
    }
    if (differences.size() > LISTED_DIFFERENCES)
        lines << tr("还有 %1 处不同").arg(differences.size() - LISTED_DIFFERENCES);
    warnAfterReply(lines.join(QLatin1Char('\n')), this);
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

void UIDemo01::writeParameterField(const QString& widgetName) {
    const eeprommap::Field* field = eeprommap::fieldByWidget(widgetName);
    if (!field)
        return;
    writeEepromBytes(static_cast<uint16_t>(field->offset), parameterPage->fieldBytes(*field));
}

void UIDemo01::LoadDefaultTemplate() {
    loadParameterFile(QCoreApplication::applicationDirPath() + QStringLiteral("/default.bin"),
                      tr("请确认defaut.bin文件"));
}

void UIDemo01::ImportParameters() {
    const QString path = Dialogs::getOpenFileName(nullptr, QLatin1String(FILE_CAPTION), QStringLiteral("."),
                                                  QLatin1String(FILE_FILTER));
    qDebug() << "getOpenFileName: " << path;
    if (path.isEmpty())
        return;
    loadParameterFile(path, tr("参数文件格式错误"));
}

void UIDemo01::loadParameterFile(const QString& path, const QString& refusal) {
    bulkwrite::Image image{};
    if (!EepromFile::load(path, image.data())) {
        Dialogs::warning(this, refusal);
        return;
    }
    manager->SetEeprom(image.data());
    // The calibration values now come from the file, not from the board.
    calibrationSource.coefficients = false;
    parameterPage->writes().imageFilled();
    ShowParameters(manager->GetEeprom(), false);
}

void UIDemo01::ExportParameters() {
    const QString path = Dialogs::getSaveFileName(this, QLatin1String(FILE_CAPTION), QStringLiteral("tarnix"),
                                                  QLatin1String(FILE_FILTER));
    qDebug() << "getSaveFileName: " << path;
    if (path.isEmpty())
        return;
    if (!EepromFile::save(path, manager->GetEeprom()))
        Dialogs::warning(this, tr("文件保存失败"));
}
