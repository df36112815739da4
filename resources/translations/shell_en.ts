<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About Kelvane</source>
        <translation>About Kelvane</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Kelvane software</source>
        <translation>Kelvane software</translation>
    </message>
</context>
<context>
    <name>PortOpenMessages</name>
    <message>
        <source>无权读写 %1：请运行 sudo usermod -aG dialout $USER，然后重新登录</source>
        <translation>No access to %1: sudo usermod -aG dialout $USER, then log in again</translation>
    </message>
    <message>
        <source>%1 正被其他程序占用</source>
        <translation>%1 is in use by another program</translation>
    </message>
</context>
<context>
    <name>SPDialog</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>数据位</source>
        <translation>Data bits</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>获取电池状态间隔 (s):</source>
        <translation>Battery status interval (s):</translation>
    </message>
    <message>
        <source>电池地址</source>
        <translation>Battery address</translation>
    </message>
    <message>
        <source>只读模式</source>
        <translation>Read-only</translation>
    </message>
    <message>
        <source>不向电池板写入任何内容：开关、参数、校准、升级和控制台发送均被禁用</source>
        <translation>Write nothing to the board: switches, parameters, calibration, upgrade and the console&apos;s send are off</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>未选择串口：请在列表中选择或输入串口，然后再扫描</source>
        <translation>No port chosen: pick or type a port in the list, then scan again</translation>
    </message>
    <message>
        <source>%1 不存在：请检查串口名称和连接，或在列表中选择其他串口</source>
        <translation>%1 does not exist: check the port name and that the adapter is plugged in, or pick another port in the list</translation>
    </message>
    <message>
        <source>无串口</source>
        <translation>No serial port</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>制造商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>USB 厂商 ID</source>
        <translation>USB vendor ID</translation>
    </message>
    <message>
        <source>USB 产品 ID</source>
        <translation>USB product ID</translation>
    </message>
</context>
<context>
    <name>UIDemo01</name>
    <message>
        <source>只读模式：不向电池板写入任何内容</source>
        <translation>Read-only: nothing is written to the board</translation>
    </message>
    <message>
        <source>Kelvane</source>
        <translation>Kelvane</translation>
    </message>
    <message>
        <source>电池信息</source>
        <translation>Battery</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>参数校准</source>
        <translation>Calibration</translation>
    </message>
    <message>
        <source>软件升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port settings</translation>
    </message>
    <message>
        <source>切换到英语</source>
        <translation>Switch to Chinese</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>保存诊断快照</source>
        <translation>Save support snapshot</translation>
    </message>
    <message>
        <source>诊断快照已保存</source>
        <translation>Support snapshot saved</translation>
    </message>
    <message>
        <source>诊断快照保存失败</source>
        <translation>Saving the support snapshot failed</translation>
    </message>
    <message>
        <source>确定要进行此操作吗?</source>
        <translation>Are you sure you want to do this?</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>port closed</translation>
    </message>
    <message>
        <source>串口已重新连接</source>
        <translation>port reconnected</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
