// Holds the broker clients of N boards (held-1 … held-N) connected to the broker on 127.0.0.1:PORT
// until it is killed: publisher_holder PORT N. Prints "ready" once every client is connected.

#include "bridge/mqtt_publisher.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    BrokerConfig broker;
    broker.port = QByteArray(argv[1]).toInt();
    const int count = QByteArray(argv[2]).toInt();
    std::vector<std::unique_ptr<MqttPublisher>> publishers;
    int connected = 0;
    for (int board = 1; board <= count; ++board) {
        publishers.push_back(std::make_unique<MqttPublisher>(broker, QStringLiteral("held-%1").arg(board)));
        QObject::connect(publishers.back().get(), &MqttPublisher::linkChanged, [&connected, count](bool up) {
            connected += up ? 1 : -1;
            if (up && connected == count) {
                std::printf("ready\n");
                std::fflush(stdout);
            }
        });
        QString error;
        if (!publishers.back()->start(&error))
            return 1;
    }
    return app.exec();
}
