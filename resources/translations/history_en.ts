<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>UIDemo01</name>
    <message>
        <source>曲线</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>表格</source>
        <translation>Table</translation>
    </message>
    <message>
        <source>最高单体电压</source>
        <translation>Highest cell</translation>
    </message>
    <message>
        <source>最低单体电压</source>
        <translation>Lowest cell</translation>
    </message>
    <message>
        <source>暂无数据</source>
        <translation>No data yet</translation>
    </message>
    <message>
        <source>历史日志无法写入</source>
        <translation>The history journal cannot be written</translation>
    </message>
</context>
</TS>
