<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>UIDemo01</name>
    <message>
        <source>电池健康</source>
        <translation>电池健康</translation>
    </message>
    <message>
        <source>数据不足</source>
        <translation>数据不足</translation>
    </message>
    <message>
        <source>最弱电芯 %1：内阻最高，%2 mΩ（全组中位数 %3 mΩ）</source>
        <translation>最弱电芯 %1：内阻最高，%2 mΩ（全组中位数 %3 mΩ）</translation>
    </message>
    <message>
        <source>最弱电芯 %1：负载下最常为最低（%2 / %3 次）</source>
        <translation>最弱电芯 %1：负载下最常为最低（%2 / %3 次）</translation>
    </message>
    <message>
        <source>电流波动不足：电芯 %1</source>
        <translation>电流波动不足：电芯 %1</translation>
    </message>
    <message>
        <source>电流波动不足</source>
        <translation>电流波动不足</translation>
    </message>
    <message>
        <source>充电 %1 Wh / %2 Ah</source>
        <translation>充电 %1 Wh / %2 Ah</translation>
    </message>
    <message>
        <source>放电 %1 Wh / %2 Ah</source>
        <translation>放电 %1 Wh / %2 Ah</translation>
    </message>
    <message>
        <source>等效循环 %1</source>
        <translation>等效循环 %1</translation>
    </message>
    <message>
        <source>内阻 (mΩ)</source>
        <translation>内阻 (mΩ)</translation>
    </message>
    <message>
        <source>%1 ± %2 mΩ，%3 个窗口</source>
        <translation>%1 ± %2 mΩ，%3 个窗口</translation>
    </message>
    <message>
        <source>电芯 %1：%2
与平均偏差 %3 mV，最高 %4 次，最低 %5 次</source>
        <translation>电芯 %1：%2
与平均偏差 %3 mV，最高 %4 次，最低 %5 次</translation>
    </message>
</context>
</TS>
