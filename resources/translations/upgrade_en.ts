<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>UIDemo01</name>
    <message>
        <source>固件：</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>开始升级</source>
        <translation>Start upgrade</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>显示记录</source>
        <translation>Show log</translation>
    </message>
    <message>
        <source>固件(*.bin *.hex)</source>
        <translation>Firmware (*.bin *.hex)</translation>
    </message>
    <message>
        <source>文件太大</source>
        <translation>File too large</translation>
    </message>
    <message>
        <source>文件错误！</source>
        <translation>File error!</translation>
    </message>
    <message>
        <source>确定要升级此固件吗？
文件：%1
大小：%2 字节
包数：%3
CRC-8：0x%4
校验和：0x%5</source>
        <translation>Upgrade the board with this firmware?
File: %1
Size: %2 bytes
Packets: %3
CRC-8: 0x%4
Sum: 0x%5</translation>
    </message>
    <message>
        <source>升级成功！</source>
        <translation>Upgrade successful!</translation>
    </message>
    <message>
        <source>升级失败！正在放电</source>
        <translation>Upgrade failed! The pack is discharging</translation>
    </message>
    <message>
        <source>升级失败！文件太大</source>
        <translation>Upgrade failed! The file is too large</translation>
    </message>
    <message>
        <source>升级失败！受保护</source>
        <translation>Upgrade failed! Protected</translation>
    </message>
    <message>
        <source>升级失败！未知原因</source>
        <translation>Upgrade failed! Reason unknown</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>请输入密码：</source>
        <translation>Please enter the password:</translation>
    </message>
    <message>
        <source>密码错误！</source>
        <translation>Wrong password!</translation>
    </message>
</context>
</TS>
