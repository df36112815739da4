<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>UIDemo01</name>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>单节电压(mV)</source>
        <translation>Cell voltage (mV)</translation>
    </message>
    <message>
        <source>均衡状态</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>充电MOS</source>
        <translation>Charge MOS</translation>
    </message>
    <message>
        <source>放电MOS</source>
        <translation>Discharge MOS</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>预充功能</source>
        <translation>Pre-charge</translation>
    </message>
    <message>
        <source>预放功能</source>
        <translation>Pre-discharge</translation>
    </message>
    <message>
        <source>NTC1:</source>
        <translation>NTC1:</translation>
    </message>
    <message>
        <source>℃</source>
        <translation>℃</translation>
    </message>
    <message>
        <source>最高电压:</source>
        <translation>Highest cell:</translation>
    </message>
    <message>
        <source>V</source>
        <translation>V</translation>
    </message>
    <message>
        <source>NTC2:</source>
        <translation>NTC2:</translation>
    </message>
    <message>
        <source>最低电压:</source>
        <translation>Lowest cell:</translation>
    </message>
    <message>
        <source>NTC3:</source>
        <translation>NTC3:</translation>
    </message>
    <message>
        <source>压差:</source>
        <translation>Difference:</translation>
    </message>
    <message>
        <source>mV</source>
        <translation>mV</translation>
    </message>
    <message>
        <source>NTC4:</source>
        <translation>NTC4:</translation>
    </message>
    <message>
        <source>剩余容量:</source>
        <translation>Remaining capacity:</translation>
    </message>
    <message>
        <source>mAh</source>
        <translation>mAh</translation>
    </message>
    <message>
        <source>HNTC5:</source>
        <translation>HNTC5:</translation>
    </message>
    <message>
        <source>均衡开启电压:</source>
        <translation>Balancing start voltage:</translation>
    </message>
    <message>
        <source>HNTC6:</source>
        <translation>HNTC6:</translation>
    </message>
    <message>
        <source>均衡开启压差:</source>
        <translation>Balancing start difference:</translation>
    </message>
    <message>
        <source>HNTC7:</source>
        <translation>HNTC7:</translation>
    </message>
    <message>
        <source>均衡关闭压差:</source>
        <translation>Balancing stop difference:</translation>
    </message>
    <message>
        <source>HNTC8:</source>
        <translation>HNTC8:</translation>
    </message>
    <message>
        <source>循环次数:</source>
        <translation>Cycle count:</translation>
    </message>
    <message>
        <source>设计电压:</source>
        <translation>Design voltage:</translation>
    </message>
    <message>
        <source>软件版本:</source>
        <translation>Software version:</translation>
    </message>
    <message>
        <source>设计容量:</source>
        <translation>Design capacity:</translation>
    </message>
    <message>
        <source>出厂日期:</source>
        <translation>Manufacture date:</translation>
    </message>
    <message>
        <source>循环读取</source>
        <translation>Cyclic read</translation>
    </message>
    <message>
        <source>单次读取</source>
        <translation>Single read</translation>
    </message>
    <message>
        <source>停止读取</source>
        <translation>Stop reading</translation>
    </message>
    <message>
        <source>放电</source>
        <comment>protection group</comment>
        <translation>Discharge</translation>
    </message>
    <message>
        <source>过流</source>
        <translation>Over-current</translation>
    </message>
    <message>
        <source>过温</source>
        <translation>Over-temperature</translation>
    </message>
    <message>
        <source>低温</source>
        <translation>Under-temperature</translation>
    </message>
    <message>
        <source>电芯过放</source>
        <translation>Cell over-discharge</translation>
    </message>
    <message>
        <source>电池过放</source>
        <translation>Pack over-discharge</translation>
    </message>
    <message>
        <source>短路保护</source>
        <translation>Short circuit</translation>
    </message>
    <message>
        <source>放电FET</source>
        <translation>Discharge FET</translation>
    </message>
    <message>
        <source>充电</source>
        <comment>protection group</comment>
        <translation>Charge</translation>
    </message>
    <message>
        <source>电芯过充</source>
        <translation>Cell over-charge</translation>
    </message>
    <message>
        <source>电池过充</source>
        <translation>Pack over-charge</translation>
    </message>
    <message>
        <source>充电FET</source>
        <translation>Charge FET</translation>
    </message>
    <message>
        <source>放电警告</source>
        <translation>Discharge warning</translation>
    </message>
    <message>
        <source>电芯压差</source>
        <translation>Cell difference</translation>
    </message>
    <message>
        <source>剩余时间低</source>
        <translation>Low remaining time</translation>
    </message>
    <message>
        <source>剩余容量低</source>
        <translation>Low remaining capacity</translation>
    </message>
    <message>
        <source>电芯低电压</source>
        <translation>Cell low voltage</translation>
    </message>
    <message>
        <source>电池低电压</source>
        <translation>Pack low voltage</translation>
    </message>
    <message>
        <source>充电警告</source>
        <translation>Charge warning</translation>
    </message>
    <message>
        <source>充满</source>
        <translation>Fully charged</translation>
    </message>
    <message>
        <source>加热</source>
        <translation>Heating</translation>
    </message>
    <message>
        <source>均衡</source>
        <translation>Balancing</translation>
    </message>
</context>
<context>
    <name>UIDemo01</name>
    <message>
        <source>导出文档</source>
        <translation>Export document</translation>
    </message>
</context>
<context>
    <name>UIDemo01</name>
    <message>
        <source>操作完成</source>
        <translation>Operation complete</translation>
    </message>
    <message>
        <source>串口未打开</source>
        <translation>Serial port not open</translation>
    </message>
    <message>
        <source>操作失败</source>
        <translation>Operation failed</translation>
    </message>
    <message>
        <source>过流</source>
        <translation>Over-current</translation>
    </message>
    <message>
        <source>过温</source>
        <translation>Over-temperature</translation>
    </message>
    <message>
        <source>低温</source>
        <translation>Under-temperature</translation>
    </message>
    <message>
        <source>电芯过充</source>
        <translation>Cell over-charge</translation>
    </message>
    <message>
        <source>电池过充</source>
        <translation>Pack over-charge</translation>
    </message>
    <message>
        <source>充电FET</source>
        <translation>Charge FET</translation>
    </message>
    <message>
        <source>电芯过放</source>
        <translation>Cell over-discharge</translation>
    </message>
    <message>
        <source>电池过放</source>
        <translation>Pack over-discharge</translation>
    </message>
    <message>
        <source>短路保护</source>
        <translation>Short circuit</translation>
    </message>
    <message>
        <source>放电FET</source>
        <translation>Discharge FET</translation>
    </message>
    <message>
        <source>电芯压差</source>
        <translation>Cell difference</translation>
    </message>
    <message>
        <source>充满</source>
        <translation>Fully charged</translation>
    </message>
    <message>
        <source>剩余时间低</source>
        <translation>Low remaining time</translation>
    </message>
    <message>
        <source>剩余容量低</source>
        <translation>Low remaining capacity</translation>
    </message>
    <message>
        <source>电芯低电压</source>
        <translation>Cell low voltage</translation>
    </message>
    <message>
        <source>电池低电压</source>
        <translation>Pack low voltage</translation>
    </message>
    <message>
        <source>充电MOS</source>
        <translation>Charge MOS</translation>
    </message>
    <message>
        <source>放电MOS</source>
        <translation>Discharge MOS</translation>
    </message>
    <message>
        <source>预充功能</source>
        <translation>Pre-charge</translation>
    </message>
    <message>
        <source>预放功能</source>
        <translation>Pre-discharge</translation>
    </message>
    <message>
        <source>已开启</source>
        <translation>is on</translation>
    </message>
    <message>
        <source>已关闭</source>
        <translation>is off</translation>
    </message>
    <message>
        <source>充电</source>
        <translation>Charging</translation>
    </message>
    <message>
        <source>放电</source>
        <translation>Discharging</translation>
    </message>
    <message>
        <source>开启</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>总电压</source>
        <translation>Pack voltage</translation>
    </message>
    <message>
        <source>电流</source>
        <translation>Current</translation>
    </message>
    <message>
        <source>SOC</source>
        <translation>SOC</translation>
    </message>
    <message>
        <source>剩余容量</source>
        <translation>Remaining capacity</translation>
    </message>
    <message>
        <source>充满容量</source>
        <translation>Full capacity</translation>
    </message>
    <message>
        <source>循环次数</source>
        <translation>Cycles</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>放电状态</source>
        <translation>Discharge state</translation>
    </message>
    <message>
        <source>充电状态</source>
        <translation>Charge state</translation>
    </message>
    <message>
        <source>放电警告</source>
        <translation>Discharge warning</translation>
    </message>
    <message>
        <source>充电警告</source>
        <translation>Charge warning</translation>
    </message>
    <message>
        <source>加热状态</source>
        <translation>Heating</translation>
    </message>
    <message>
        <source>均衡状态</source>
        <translation>Balancing</translation>
    </message>
    <message>
        <source>温度</source>
        <translation>Temp</translation>
    </message>
    <message>
        <source>电池</source>
        <translation>Cell</translation>
    </message>
</context>
</TS>
