<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>UIDemo01</name>
    <message>
        <source>曲线</source>
        <translation>曲线</translation>
    </message>
    <message>
        <source>表格</source>
        <translation>表格</translation>
    </message>
    <message>
        <source>最高单体电压</source>
        <translation>最高单体电压</translation>
    </message>
    <message>
        <source>最低单体电压</source>
        <translation>最低单体电压</translation>
    </message>
    <message>
        <source>暂无数据</source>
        <translation>暂无数据</translation>
    </message>
    <message>
        <source>历史日志无法写入</source>
        <translation>历史日志无法写入</translation>
    </message>
</context>
</TS>
