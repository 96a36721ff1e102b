// The peer programs of the tests start on a port of their own: when the "free" port was taken by
// another process before the peer could bind it, the peer is started again on a new port.
#include "HttpTestPeers.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(TestPeersPeer, APeerWhosePortWasTakenStartsAgainOnAnotherPort) {
    TLocalHttpServer squatter; // takes the first "free" port before the peer can
    squatter.Start();
    const quint16 taken = static_cast<quint16>(squatter.Port());
    int picks = 0;
    const auto pickPort = [&picks, taken]() -> quint16 { return ++picks == 1 ? taken : FreeLoopbackPort(); };

    TPeerProcess peer;
    QString error;
    const bool started = StartOnFreePort(
        peer,
        [&peer](quint16 aPort, QString& aError) {
            return StartMicrosocksOnPort(peer, QString(), QString(), aPort, aError);
        },
        error, pickPort);

    ASSERT_TRUE(started) << error.toStdString();
    EXPECT_EQ(picks, 2);
    EXPECT_NE(peer.Port(), taken);
    // The new port is the peer's own, the old one still the other process's.
    const QList<qint64> listeners = ProcessesListeningOn(peer.Port());
    ASSERT_EQ(listeners.size(), 1);
    EXPECT_NE(listeners[0], QCoreApplication::applicationPid());
    EXPECT_EQ(ProcessesListeningOn(taken), QList<qint64>{QCoreApplication::applicationPid()});
}

TEST(TestPeersPeer, APeerOnATakenPortIsNotTakenForStarted) {
    TLocalHttpServer squatter;
    squatter.Start();
    TPeerProcess peer;
    QString error;
    EXPECT_FALSE(
        StartMicrosocksOnPort(peer, QString(), QString(), static_cast<quint16>(squatter.Port()), error));
    EXPECT_TRUE(peer.PortTaken()) << error.toStdString();
}
