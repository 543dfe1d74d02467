#pragma once
// A test whose workstation can reach the tests' server through a relay that
// the test cuts, the way a network fails. The test case runs against the
// tests' own server; after each test the relay is gone, no statement hook is
// left and the server is reached directly again. A test that needs more
// there declares its own initTestCase or cleanup and calls these first.
#include <QObject>
#include <QtTest>
#include <memory>

#include "DataModules.h"
#include "TcpRelay.h"
#include "TestSupport.h"
#include "data/Connection.h"

class RelayedTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TcpRelay> m_relay;

    // The workstation's connection goes through a relay from here on; the
    // test's own connections (made before) go to the server directly.
    void throughRelay(DataModules &dm)
    {
        m_relay = std::make_unique<TcpRelay>(TestServer::instance().port());
        Connection::useLoopbackServer(m_relay->port(), TestServer::instance().password());
        dm.c().open();
        QVERIFY(!dm.c().lost());
    }
    // The server goes away: every connection through the relay ends, and a
    // new one is refused until the relay is set up again.
    void serverAway()
    {
        m_relay->setDown(true);
        m_relay->cut();
    }

protected slots:
    void initTestCase()
    {
        const QString problem = TestServer::UseForTests();
        if (!problem.isEmpty()) QFAIL(qPrintable(problem));
    }
    void cleanup()
    {
        Connection::setStatementHook({});
        TestServer::instance().route();
        m_relay.reset();
    }
    void cleanupTestCase() { Connection::useEmbeddedEngine(); }
};
