<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>UIDemo01</name>
    <message>
        <source>电压温度校准</source>
        <translation>Voltage and temperature calibration</translation>
    </message>
    <message>
        <source>一键校准</source>
        <translation>One-key calibration</translation>
    </message>
    <message>
        <source>清除电流偏移值</source>
        <translation>Clear current offset</translation>
    </message>
    <message>
        <source>电流校准</source>
        <translation>Current calibration</translation>
    </message>
    <message>
        <source>实际电流</source>
        <translation>Actual current</translation>
    </message>
    <message>
        <source>校准值超出范围</source>
        <translation>Calibration value out of range</translation>
    </message>
</context>
</TS>
