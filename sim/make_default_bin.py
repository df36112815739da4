#!/usr/bin/env python3
"""Writes resources/default.bin: the parameter set of a 16-cell LiFePO4 pack, 100 Ah.

The file is committed; run this only to change the template:
    python3 sim/make_default_bin.py resources/default.bin
"""
import struct
import sys

image = bytearray(512)


def u8(offset, value):
    struct.pack_into("<B", image, offset, value)


def s8(offset, value):
    struct.pack_into("<b", image, offset, value)


def u16(offset, value):
    struct.pack_into("<H", image, offset, value)


def u32(offset, value):
    struct.pack_into("<I", image, offset, value)


def s32(offset, value):
    struct.pack_into("<i", image, offset, value)


def delay(offset, seconds):
    u8(offset, (seconds * 4) % 256)


def text(offset, area, value):
    data = value.encode("utf-8")
    assert len(data) <= area
    u8(offset, len(data))
    image[offset + 1:offset + 1 + len(data)] = data


def date(offset, year, month, day):
    u16(offset, (year - 1980) * 512 + month * 32 + day)


CELLS = 16

# Pack data
u32(0, 100000)            # design capacity, mAh
u32(4, 51200)             # design voltage, mV
u32(8, 100000)            # full-charge capacity, mAh
s32(12, 56000)            # fast-charge voltage, mV
u16(16, 50000)            # fast-charge current, mA
date(20, 2024, 5, 1)      # production date
u16(22, 12)               # cycle count
u16(24, 5)                # state of charge at which discharge stops, %
u16(26, 600)              # sleep time
u8(28, 0)                 # series cells of the second pack
u8(29, CELLS)             # series cells of the main pack
u16(30, 2000)             # current that marks 100 % charge, mA
u32(32, CELLS * 3450)     # voltage that marks 100 % charge, mV
u32(36, CELLS * 2800)     # voltage that marks 0 % charge, mV
u32(40, CELLS * 3000)     # EDV2
u32(44, CELLS * 2900)     # EDV1
u32(48, CELLS * 2800)     # EDV0
u16(52, 100)              # minimum current of the ADC acquisition, mA
u16(54, 40000)            # precharge switch-on voltage, mV
text(56, 6, "KV0001")     # serial number
u8(63, 1)                 # work mode
text(64, 15, "LiFePO4")   # battery type
text(80, 15, "Kelvane Energy")  # manufacturer

# Warnings
u16(96, 2800)             # cell undervoltage warning, mV
u8(98, 2 + 8 * 2)         # short circuit 89 mV, 200 us
u8(99, 5 + 16 * 5)        # hardware overcurrent 44 mV, 320 ms
u32(100, CELLS * 2800)    # pack undervoltage warning, mV
u16(104, 300)             # charge cell difference, mV
u16(106, 300)             # discharge cell difference, mV
u32(108, 60000)           # charge overcurrent 1, mA
u32(112, 55000)           # charge overcurrent warning, mA
s32(116, 120000)          # discharge overcurrent 1, mA
s32(120, 110000)          # discharge overcurrent warning, mA

# Protection
u16(128, 3650)            # cell overvoltage
u16(130, 3450)            # its release
u16(132, 2500)            # cell undervoltage
u16(134, 2900)            # its release
u32(136, CELLS * 3650)    # pack overvoltage
u32(140, CELLS * 3450)    # its release
u32(144, CELLS * 2500)    # pack undervoltage
u32(148, CELLS * 2900)    # its release
s8(152, 55)               # charge over-temperature
s8(153, 50)
s8(154, 0)                # charge under-temperature
s8(155, 5)
u8(156, 65)               # discharge over-temperature (unsigned)
u8(157, 60)
s8(158, -20)              # discharge under-temperature
s8(159, -15)
s8(160, 50)               # charge high-temperature warning
s8(161, 3)                # charge low-temperature warning
s8(162, 60)               # discharge high-temperature warning
s8(163, -15)              # discharge low-temperature warning
delay(164, 2)             # charge overcurrent 1 delay
u8(165, 60)               # charge overcurrent release time
delay(166, 2)             # discharge overcurrent 1 delay
u8(167, 60)               # discharge overcurrent release time
delay(168, 2)             # cell overvoltage delay
delay(169, 2)             # cell undervoltage delay
delay(170, 2)             # pack overvoltage delay
delay(171, 2)             # pack undervoltage delay
u8(172, 5)                # temperature protection delay, s
u8(173, 0)                # SOC capacity compensation, %
u16(174, 3400)            # balancing start voltage, mV
u8(176, 30)               # balancing start difference, mV
u8(177, 10)               # balancing stop difference, mV
u16(184, 0)               # current offset
u16(186, 1000)            # current calibration factor (1000 = unity)
for sensor in range(8):
    u8(192 + sensor, 0)   # temperature corrections
s8(200, 0)                # heating on, degrees C
s8(201, 5)                # heating off, degrees C

# Front-end register block: thresholds in the chip's own steps (5 mV for the overvoltage pair,
# 20 mV for the others), delays and options in the upper bits.
ov, ovr = 3650 // 5, 3450 // 5
afe = [
    0x38,                        # SCONF1
    CELLS & 0x0F,                # SCONF2
    0x20 | (ov >> 8),            # OVT_LDRT_OVH
    ov & 0xFF,                   # OVL
    0x20 | (ovr >> 8),           # UVT_OVRH
    ovr & 0xFF,                  # OVRL
    2500 // 20,                  # UV
    2900 // 20,                  # UVR
    3400 // 20,                  # BALV
    3000 // 20,                  # PREV
    2000 // 20,                  # L0V
    3800 // 20,                  # PFV
    0x45,                        # OCD1V_OCD1T
    0x5A,                        # OCD2V_OCD2T
    0x53,                        # SCV_SCT
    0x44,                        # OCCV_OCCT
    0x62,                        # MOST_OCRT_PFT
    0x4C, 0x55,                  # OTC, OTCR
    0xD4, 0xC8,                  # UTC, UTCR
    0x47, 0x50,                  # OTD, OTDR
    0xE3, 0xDA,                  # UTD, UTDR
    0x9A,                        # TR
    0x31,                        # CONF
    0x00, 0x00,                  # BFLAG1, BFLAG2
]
assert len(afe) == 29
image[256:285] = bytes(afe)
u8(285, 0x03)                    # charge and discharge MOSFET on

# Cell gains, 4096 = unity, as a calibrated board leaves them.
trims = [3, -2, 5, 0, -4, 1, 2, -1, 4, -3, 0, 2, -2, 1, 3, -1]
for cell in range(32):
    u16(286 + 2 * cell, 4096 + (trims[cell] if cell < CELLS else 0))

u8(350, 8)                # discharge overcurrent 2: 100 mV
u8(351, 3)                # its delay: 400 ms
u8(352, 10)               # discharge overcurrent 3: 160 mV
u8(353, 2)                # its delay: 40 ms
u8(354, 5)                # short circuit: 200 mV
u8(355, 4)                # its delay: 256 us
u8(356, 4)                # charge overcurrent 2: 60 mV
u8(357, 10)               # its delay: 1 s

with open(sys.argv[1], "w", newline="") as out:
    out.write(image.hex())
