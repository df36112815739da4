<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>UIDemo01</name>
    <message>
        <source>电压温度校准</source>
        <translation>电压温度校准</translation>
    </message>
    <message>
        <source>一键校准</source>
        <translation>一键校准</translation>
    </message>
    <message>
        <source>清除电流偏移值</source>
        <translation>清除电流偏移值</translation>
    </message>
    <message>
        <source>电流校准</source>
        <translation>电流校准</translation>
    </message>
    <message>
        <source>实际电流</source>
        <translation>实际电流</translation>
    </message>
    <message>
        <source>校准值超出范围</source>
        <translation>校准值超出范围</translation>
    </message>
</context>
</TS>
