#pragma once

#include "session/port_choice.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// How Home Assistant learns of the boards: one retained config per board, or, for Home Assistant
// before 2024.11, one per entity.
enum class DiscoveryMode { Device, Entity };

// Where the bridge publishes and how it logs in. The password comes from a file of its own and
// lives only here, never in the configuration or a log line.
struct BrokerConfig {
    QString host = QStringLiteral("127.0.0.1");
    int port = 1883;
    QString clientId = QStringLiteral("kelvane-bridge");
    QString user;
    QString password;
    QString caFile; // TLS with this authority when set
    QString topicPrefix = QStringLiteral("kelvane");
    QString discoveryPrefix = QStringLiteral("homeassistant");
    DiscoveryMode discovery = DiscoveryMode::Device;
};

// One serial line of the bridge and the boards it polls on it.
struct PortConfig {
    QString section; // the configuration's name of the line, part of its boards' fallback ids
    QString path;
    SerialParameters serial;
    QList<uint8_t> addresses;
};

struct BridgeConfig {
    BrokerConfig broker;
    int pollSeconds = 0;
    // The bridge only reads; with read_only=false in [poll] its sessions would take jobs that write.
    bool readOnly = true;
    QList<PortConfig> ports;

    // Reads an INI file in UTF-8 (a regular file of at most 1 MiB): [broker], [poll] and one
    // section per serial line. The line parameters, the addresses and the poll interval a file
    // leaves out are those of the stored connection settings. Nothing when the file cannot be
    // read, is malformed, has a section or a key twice, an unknown key or section, a value out of
    // range, a line without a path or two lines on one device, a password file that is not a
    // regular file of at most 4 KiB or an authority's file without a certificate; error then
    // holds one line naming the file, the section and the key.
    static std::optional<BridgeConfig> load(const QString& path, const ConnectionSettings& stored,
                                            QString* error);
};
