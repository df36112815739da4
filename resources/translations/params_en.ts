<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>UIDemo01</name>
    <message>
        <source>默认参数模板</source>
        <translation>Default template</translation>
    </message>
    <message>
        <source>导入参数</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>导出参数</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>读取参数</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写入参数</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>保护参数</source>
        <translation>Protection</translation>
    </message>
    <message>
        <source>电芯过压(mV):</source>
        <translation>Cell overvoltage (mV):</translation>
    </message>
    <message>
        <source> 过压释放(mV):</source>
        <translation>Release (mV):</translation>
    </message>
    <message>
        <source>延时(S):</source>
        <translation>Delay (s):</translation>
    </message>
    <message>
        <source>电芯欠压(mV):</source>
        <translation>Cell undervoltage (mV):</translation>
    </message>
    <message>
        <source>欠压释放(mV):</source>
        <translation>Release (mV):</translation>
    </message>
    <message>
        <source>电池过压(mV):</source>
        <translation>Pack overvoltage (mV):</translation>
    </message>
    <message>
        <source>过压释放(mV):</source>
        <translation>Release (mV):</translation>
    </message>
    <message>
        <source>电池欠压(mV):</source>
        <translation>Pack undervoltage (mV):</translation>
    </message>
    <message>
        <source>充电高温(℃ ):</source>
        <translation>Charge high temp. (℃):</translation>
    </message>
    <message>
        <source>高温释放(℃ ):</source>
        <translation>Release (℃):</translation>
    </message>
    <message>
        <source>充电过流保护释放时间:</source>
        <translation>Charge overcurrent release time:</translation>
    </message>
    <message>
        <source>充电低温(℃ ):</source>
        <translation>Charge low temp. (℃):</translation>
    </message>
    <message>
        <source>低温释放(℃ ):</source>
        <translation>Release (℃):</translation>
    </message>
    <message>
        <source>放电过流保护释放时间:</source>
        <translation>Discharge overcurrent release time:</translation>
    </message>
    <message>
        <source>放电高温(℃ ):</source>
        <translation>Discharge high temp. (℃):</translation>
    </message>
    <message>
        <source>充放电高低温延时(S):</source>
        <translation>Temperature delay (s):</translation>
    </message>
    <message>
        <source>放电低温(℃ ):</source>
        <translation>Discharge low temp. (℃):</translation>
    </message>
    <message>
        <source>高级保护参数</source>
        <translation>Advanced protection</translation>
    </message>
    <message>
        <source>充电过流1:</source>
        <translation>Charge overcurrent 1:</translation>
    </message>
    <message>
        <source>延时:</source>
        <translation>Delay:</translation>
    </message>
    <message>
        <source>充电过流2:</source>
        <translation>Charge overcurrent 2:</translation>
    </message>
    <message>
        <source>放电过流1：</source>
        <translation>Discharge overcurrent 1:</translation>
    </message>
    <message>
        <source>放电过流2：</source>
        <translation>Discharge overcurrent 2:</translation>
    </message>
    <message>
        <source>放电过流3：</source>
        <translation>Discharge overcurrent 3:</translation>
    </message>
    <message>
        <source>短路保护：</source>
        <translation>Short circuit:</translation>
    </message>
    <message>
        <source>TI短路电压：</source>
        <translation>TI short-circuit voltage:</translation>
    </message>
    <message>
        <source>TI硬件过流电压：</source>
        <translation>TI hardware overcurrent voltage:</translation>
    </message>
    <message>
        <source>ADC最小采集电流：</source>
        <translation>ADC minimum current:</translation>
    </message>
    <message>
        <source>休眠时间:</source>
        <translation>Sleep time:</translation>
    </message>
    <message>
        <source>快速充电电压:</source>
        <translation>Fast-charge voltage:</translation>
    </message>
    <message>
        <source>快速充电电流:</source>
        <translation>Fast-charge current:</translation>
    </message>
    <message>
        <source>警告参数</source>
        <translation>Warnings</translation>
    </message>
    <message>
        <source>充电过流警告:</source>
        <translation>Charge overcurrent:</translation>
    </message>
    <message>
        <source>放电过流警告：</source>
        <translation>Discharge overcurrent:</translation>
    </message>
    <message>
        <source>电芯欠压警告：</source>
        <translation>Cell undervoltage:</translation>
    </message>
    <message>
        <source>电池欠压警告：</source>
        <translation>Pack undervoltage:</translation>
    </message>
    <message>
        <source>充电高温警告:</source>
        <translation>Charge high temp.:</translation>
    </message>
    <message>
        <source>充电低温警告:</source>
        <translation>Charge low temp.:</translation>
    </message>
    <message>
        <source>放电高温警告:</source>
        <translation>Discharge high temp.:</translation>
    </message>
    <message>
        <source>放电低温警告:</source>
        <translation>Discharge low temp.:</translation>
    </message>
    <message>
        <source>电流偏移量:</source>
        <translation>Current offset:</translation>
    </message>
    <message>
        <source>电流校正值:</source>
        <translation>Current factor:</translation>
    </message>
    <message>
        <source>工作模式:</source>
        <translation>Work mode:</translation>
    </message>
    <message>
        <source>电池充电压差:</source>
        <translation>Charge voltage difference:</translation>
    </message>
    <message>
        <source>电池放电压差:</source>
        <translation>Discharge voltage difference:</translation>
    </message>
    <message>
        <source>停止放电电量:</source>
        <translation>Discharge stop SOC:</translation>
    </message>
    <message>
        <source>SOC容量补偿:</source>
        <translation>SOC compensation:</translation>
    </message>
    <message>
        <source>其他参数</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>主电池串数:</source>
        <translation>Main series cells:</translation>
    </message>
    <message>
        <source>副电池串数:</source>
        <translation>Second series cells:</translation>
    </message>
    <message>
        <source>满充容量:</source>
        <translation>Full-charge capacity:</translation>
    </message>
    <message>
        <source>SOC100%电流:</source>
        <translation>SOC 100% current:</translation>
    </message>
    <message>
        <source>SOC100%电压:</source>
        <translation>SOC 100% voltage:</translation>
    </message>
    <message>
        <source>SOC0%电压:</source>
        <translation>SOC 0% voltage:</translation>
    </message>
    <message>
        <source>序列号：</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <source>生产日期：</source>
        <translation>Production date:</translation>
    </message>
    <message>
        <source>EDV0：</source>
        <translation>EDV0:</translation>
    </message>
    <message>
        <source>EDV1：</source>
        <translation>EDV1:</translation>
    </message>
    <message>
        <source>EDV2：</source>
        <translation>EDV2:</translation>
    </message>
    <message>
        <source>预充开启电压：</source>
        <translation>Precharge voltage:</translation>
    </message>
    <message>
        <source>均衡开启电压：</source>
        <translation>Balancing start voltage:</translation>
    </message>
    <message>
        <source>均衡开启压差：</source>
        <translation>Balancing start difference:</translation>
    </message>
    <message>
        <source>均衡关闭压差：</source>
        <translation>Balancing stop difference:</translation>
    </message>
    <message>
        <source>制造商：</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <source>电池类型：</source>
        <translation>Battery type:</translation>
    </message>
    <message>
        <source>循环次数：</source>
        <translation>Cycle count:</translation>
    </message>
    <message>
        <source>开启加热温度(℃):</source>
        <translation>Heating on (℃):</translation>
    </message>
    <message>
        <source>关闭加热温度(℃):</source>
        <translation>Heating off (℃):</translation>
    </message>
    <message>
        <source>温度校正值1:</source>
        <translation>Temperature correction 1:</translation>
    </message>
    <message>
        <source>温度校正值2:</source>
        <translation>Temperature correction 2:</translation>
    </message>
    <message>
        <source>温度校正值3:</source>
        <translation>Temperature correction 3:</translation>
    </message>
    <message>
        <source>温度校正值4:</source>
        <translation>Temperature correction 4:</translation>
    </message>
    <message>
        <source>温度校正值5:</source>
        <translation>Temperature correction 5:</translation>
    </message>
    <message>
        <source>温度校正值6:</source>
        <translation>Temperature correction 6:</translation>
    </message>
    <message>
        <source>温度校正值7:</source>
        <translation>Temperature correction 7:</translation>
    </message>
    <message>
        <source>温度校正值8:</source>
        <translation>Temperature correction 8:</translation>
    </message>
    <message>
        <source>请先读取参数或导入参数文件</source>
        <translation>Read the parameters or import a parameter file first</translation>
    </message>
    <message>
        <source>备份文件保存失败</source>
        <translation>The backup file could not be saved</translation>
    </message>
    <message>
        <source>写入成功</source>
        <translation>Written and verified</translation>
    </message>
    <message>
        <source>写入校验失败，板上的参数与写入的不同：</source>
        <translation>Verification failed: the board holds other values than were written:</translation>
    </message>
    <message>
        <source>还有 %1 处不同</source>
        <translation>and %1 more differences</translation>
    </message>
    <message>
        <source>请确认defaut.bin文件</source>
        <translation>Please check the file default.bin</translation>
    </message>
    <message>
        <source>参数文件格式错误</source>
        <translation>The parameter file is malformed</translation>
    </message>
</context>
</TS>
