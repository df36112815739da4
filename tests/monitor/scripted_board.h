#pragma once

#include "link/protocol.h"
#include "link/pty_pair.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

// Plays the board on a pseudo-terminal from a script: every request frame that arrives is
// answered with the data the script gives for it, or not at all when it gives nothing. The
// version request, which the link uses as its barrier, gets an empty version unless the script
// answers it.
class ScriptedBoard : public QObject {
public:
    using Script = std::function<std::optional<QByteArray>(uint8_t command, const QByteArray& data)>;

    static constexpr int POLL_MS = 5;

    explicit ScriptedBoard(Script script) : script(std::move(script)) {
        connect(&poll, &QTimer::timeout, this, &ScriptedBoard::serve);
        poll.start(POLL_MS);
    }

    bool isValid() const { return pty.isValid(); }
    QString portPath() const { return pty.slavePath(); }

private:
    void serve() {
        const QByteArray stream = pty.received();
        while (consumed + protocol::FRAME_OVERHEAD <= stream.size()) {
            const int length = static_cast<uint8_t>(stream.at(consumed + 3));
            const int size = length + protocol::FRAME_OVERHEAD;
            if (consumed + size > stream.size())
                return;
            const QByteArray frame = stream.mid(consumed, size);
            consumed += size;
            const auto address = static_cast<uint8_t>(frame.at(1));
            const auto command = static_cast<uint8_t>(frame.at(2));
            std::optional<QByteArray> reply = script(command, frame.mid(protocol::HEADER_SIZE, length));
            if (!reply && command == CMD_READ_VERSION)
                reply = QByteArray(protocol::requiredReplyLength(command), '\0');
            if (reply)
                pty.send(protocol::buildFrame(address, command, *reply));
        }
    }

    PtyPair pty;
    Script script;
    QTimer poll;
    int consumed = 0;
};
