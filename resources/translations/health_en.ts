<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>UIDemo01</name>
    <message>
        <source>电池健康</source>
        <translation>Pack health</translation>
    </message>
    <message>
        <source>数据不足</source>
        <translation>Not enough data</translation>
    </message>
    <message>
        <source>最弱电芯 %1：内阻最高，%2 mΩ（全组中位数 %3 mΩ）</source>
        <translation>Weakest cell %1: highest internal resistance, %2 mΩ (pack median %3 mΩ)</translation>
    </message>
    <message>
        <source>最弱电芯 %1：负载下最常为最低（%2 / %3 次）</source>
        <translation>Weakest cell %1: most often the lowest under load (%2 of %3 readings)</translation>
    </message>
    <message>
        <source>电流波动不足：电芯 %1</source>
        <translation>Not enough current swing yet: cells %1</translation>
    </message>
    <message>
        <source>电流波动不足</source>
        <translation>Not enough current swing yet</translation>
    </message>
    <message>
        <source>充电 %1 Wh / %2 Ah</source>
        <translation>Charged %1 Wh / %2 Ah</translation>
    </message>
    <message>
        <source>放电 %1 Wh / %2 Ah</source>
        <translation>Discharged %1 Wh / %2 Ah</translation>
    </message>
    <message>
        <source>等效循环 %1</source>
        <translation>Equivalent full cycles %1</translation>
    </message>
    <message>
        <source>内阻 (mΩ)</source>
        <translation>Internal resistance (mΩ)</translation>
    </message>
    <message>
        <source>%1 ± %2 mΩ，%3 个窗口</source>
        <translation>%1 ± %2 mΩ from %3 windows</translation>
    </message>
    <message>
        <source>电芯 %1：%2
与平均偏差 %3 mV，最高 %4 次，最低 %5 次</source>
        <translation>Cell %1: %2
%3 mV from the mean cell, highest %4 times, lowest %5 times</translation>
    </message>
</context>
</TS>
