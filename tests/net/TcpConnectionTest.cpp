/*
 * Runs TcpConnection over real sockets and checks what connect, send, receive and disconnect
 * return and which error text they leave behind. Connections from the factory carry the limits,
 * resolver and clock set on it beforehand, so a test that changes one of these makes a new
 * connection afterwards. A scripted server plays the peer: its script is laid down before start(),
 * and what it recorded is read after finish(). Replacement lookup functions answer for made-up
 * host names, which keeps those cases independent of the machine's own name service.
 */
#include "net/TcpConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/SocketFactory.h"
#include "platform/HostResolver.h"
#include "support/clocks/SteppingClock.h"
#include "support/process/WineHost.h"
#include "support/servers/ScriptedServer.h"
#include "support/servers/TestSocket.h"

namespace {

// Each test starts with a connection that already holds a socket, because SetUp takes it from the
// factory; a default-constructed TcpConnection has none, as ConnectWithoutSocketFails shows.
class TcpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection_.reset(factory_.createConnection());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
    // connection_ without checking it.
    ASSERT_NE(connection_, nullptr);
  }
  // Limits of the connections the factory makes from now on.
  void setLimits(int connectMilliseconds, int transferMilliseconds) {
    // The factory is handed a whole new set, so a limit not named here, such as
    // resolveMilliseconds, goes back to the default of TransferLimits.
    TransferLimits limits;
    limits.connectMilliseconds = connectMilliseconds;
    limits.transferMilliseconds = transferMilliseconds;
    factory_.setLimits(limits);
  }

  // Declared before the connection so the connection closes first and the
  // server, waiting for that close, stops at once.
  ScriptedServer server_;
  SocketFactory factory_;
  std::unique_ptr<TcpConnection> connection_;
};

// A refusal leaves the same text as the timeout in ConnectGivesUpAfterConnectTimeout, so the text
// alone does not tell the two apart.
TEST_F(TcpConnectionTest, NothingListeningIsRefused) {
  EXPECT_FALSE(connection_->connect("127.0.0.1", findClosedPort()));
  EXPECT_STREQ(connection_->getErrorText(), "Failed to establish connection with server");
  EXPECT_FALSE(connection_->isConnected());
}

// A listener that never accepts, with room for one waiting connection: once
// that is taken, the system drops further connection attempts unanswered.
class FullListener {
 public:
  FullListener() : socket_(TestSocket::bindLoopback(&port_, 0)) {}
  ~FullListener() { TestSocket::close(socket_); }
  unsigned short port() const { return port_; }

 private:
  // Must stay declared before socket_: members are initialized in this order, so the 0 is in place
  // before bindLoopback writes the real port. The other way round, the 0 would overwrite that
  // port.
  unsigned short port_ = 0;
  TestSocket::Handle socket_;
};

TEST_F(TcpConnectionTest, ConnectGivesUpAfterConnectTimeout) {
  FullListener listener;
  ASSERT_NE(listener.port(), 0);
  // Succeeds although nobody accepts: the system completes the handshake on the listener's behalf
  // and queues the connection, which takes the one free place.
  ASSERT_TRUE(connection_->connect("127.0.0.1", listener.port()));
  setLimits(200, 1000);
  // connection_ was made before the limits changed, so the 200 ms apply to this second connection
  // alone.
  std::unique_ptr<TcpConnection> waiting(factory_.createConnection());
  EXPECT_FALSE(waiting->connect("127.0.0.1", listener.port()));
  EXPECT_STREQ(waiting->getErrorText(), "Failed to establish connection with server");
}

// A failed lookup must not use up the socket: the same object connects afterwards, without a new
// one from the factory.
TEST_F(TcpConnectionTest, UnresolvableNameKeepsSocketForAnotherTry) {
  EXPECT_FALSE(connection_->connect("no-such-host.invalid", 80));
  EXPECT_STREQ(connection_->getErrorText(), "Unable to resolve");
  EXPECT_FALSE(connection_->isConnected());

  server_.start();
  EXPECT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  EXPECT_TRUE(connection_->isConnected());
  // A success does not clear the earlier failure's text.
  EXPECT_STREQ(connection_->getErrorText(), "Unable to resolve");
}

// A name server stand-in: "mapsrv.test" is 127.0.0.1, "slow.test" never
// answers (until the test is over, where the lookup runs in a thread of ours),
// every other name is unknown.
std::atomic<bool> lookupsReleased{false};
bool scriptedLookup(const char* host, std::vector<IpAddress>* addresses) {
  if (std::strcmp(host, "mapsrv.test") == 0) {
    const unsigned char loopback[4] = {127, 0, 0, 1};
    addresses->push_back(IpAddress::ipv4(loopback));
    return true;
  }
  // Polls the flag every 10 ms. Other names fail the comparison and leave at once; slow.test, once
  // released, falls through to the same "unknown" answer.
  while (std::strcmp(host, "slow.test") == 0 && !lookupsReleased.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The release comes only after the loop, so connect has to give up on slow.test by itself or the
// test would hang. That name goes first, so the two later ones must also get their answers while
// its lookup is still stuck.
TEST_F(TcpConnectionTest, NameLookupIsBoundedAndItsAnswerUsed) {
  struct LookupCase {
    std::string host;
    bool connects;
    std::string error;
  };
  const LookupCase cases[] = {
      {"slow.test", false, "Unable to resolve: name lookup timed out"},
      {"unknown.test", false, "Unable to resolve"},
      {"mapsrv.test", true, ""},
  };
  factory_.setResolver(HostResolver(scriptedLookup));
  // The flag is global and ends up true, so a repeated run in the same process would otherwise
  // find the slow lookup already released.
  lookupsReleased = false;
  TransferLimits limits;
  limits.resolveMilliseconds = 200;
  factory_.setLimits(limits);
  server_.waitForPeerClose();
  server_.start();
  for (const LookupCase& testCase : cases) {
    std::unique_ptr<TcpConnection> connection(factory_.createConnection());
    EXPECT_EQ(connection->getLimits().resolveMilliseconds, 200) << testCase.host;
    EXPECT_EQ(connection->connect(testCase.host.c_str(), server_.port()), testCase.connects)
        << testCase.host;
    if (!testCase.connects) {
      EXPECT_STREQ(connection->getErrorText(), testCase.error.c_str()) << testCase.host;
    }
  }
  // Lets the stuck lookup leave its loop; its answer reaches nobody, as connect gave up on it
  // after 200 ms.
  lookupsReleased = true;
  // The program's own limit, where no test shortens it.
  EXPECT_EQ(SocketFactory().getLimits().resolveMilliseconds, 30000);
  EXPECT_EQ(TcpConnection().getLimits().resolveMilliseconds, 30000);
}

const unsigned char Ipv4Loopback[4] = {127, 0, 0, 1};
const unsigned char Ipv6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// 192.0.2.0/24 is reserved for documentation: nothing answers there.
const unsigned char UnansweringAddress[4] = {192, 0, 2, 1};

// Names of a test network, each with its addresses in the resolver's order.
bool networkLookup(const char* host, std::vector<IpAddress>* addresses) {
  if (std::strcmp(host, "six-only.test") == 0) {
    addresses->push_back(IpAddress::ipv6(Ipv6Loopback));
  } else if (std::strcmp(host, "six-first.test") == 0) {
    addresses->push_back(IpAddress::ipv6(Ipv6Loopback));
    addresses->push_back(IpAddress::ipv4(Ipv4Loopback));
  } else if (std::strcmp(host, "four-first.test") == 0) {
    addresses->push_back(IpAddress::ipv4(Ipv4Loopback));
    addresses->push_back(IpAddress::ipv6(Ipv6Loopback));
  } else if (std::strcmp(host, "dead-first.test") == 0) {
    addresses->push_back(IpAddress::ipv4(UnansweringAddress));
    addresses->push_back(IpAddress::ipv6(Ipv6Loopback));
  } else if (std::strcmp(host, "three-refusing.test") == 0) {
    // Loopback addresses that nothing listens on refuse at once.
    for (unsigned char last = 2; last <= 4; ++last) {
      const unsigned char refusing[4] = {127, 0, 0, last};
      addresses->push_back(IpAddress::ipv4(refusing));
    }
    addresses->push_back(IpAddress::ipv6(Ipv6Loopback));
  }
  // A name without a branch above adds nothing and so counts as unknown. This relies on the caller
  // passing an empty vector.
  return !addresses->empty();
}

TEST_F(TcpConnectionTest, EveryAddressIsTriedInTurnUntilOneTakesTheConnection) {
  struct AddressCase {
    std::string host;
    bool connects;
  };
  // The server listens on ::1 only, as a host may.
  const AddressCase cases[] = {
      {"::1", true},
      {"six-only.test", true},
      {"six-first.test", true},
      // 127.0.0.1 refuses at once; ::1 is tried next.
      {"four-first.test", true},
      {"127.0.0.1", false},
  };
  factory_.setResolver(HostResolver(networkLookup));
  ScriptedServer server(ScriptedServer::Loopback::Ipv6);
  server.waitForPeerClose();
  // Four of the five cases connect, and each takes one of the server's connections.
  server.start(4);
  for (const AddressCase& testCase : cases) {
    std::unique_ptr<TcpConnection> connection(factory_.createConnection());
    EXPECT_EQ(connection->connect(testCase.host.c_str(), server.port()), testCase.connects)
        << testCase.host;
    if (testCase.connects) {
      // A byte that goes out shows that the connection left over after the failed addresses is the
      // one in use.
      EXPECT_EQ(connection->send("x", 1), 1) << testCase.host;
    } else {
      EXPECT_STREQ(connection->getErrorText(), "Failed to establish connection with server")
          << testCase.host;
    }
  }
}

TEST_F(TcpConnectionTest, ADeadFirstAddressLeavesTheNextAWholeLimit) {
  factory_.setResolver(HostResolver(networkLookup));
  ScriptedServer server(ScriptedServer::Loopback::Ipv6);
  server.waitForPeerClose();
  server.start();
  // Long enough for a loopback connect on a loaded machine; the first address
  // never answers (or its network is unreachable at once).
  setLimits(1500, TransferLimits().transferMilliseconds);
  std::unique_ptr<TcpConnection> second(factory_.createConnection());
  // If both addresses shared one limit of 1500 ms, the silent first one would use it up and ::1
  // would get no time.
  EXPECT_TRUE(second->connect("dead-first.test", server.port())) << second->getErrorText();
  EXPECT_EQ(second->send("x", 1), 1);
  // The server's script waits for the peer to close, so the connection has to go before finish()
  // is called.
  second.reset();
  server.finish();
}

TEST_F(TcpConnectionTest, AllAddressesTogetherGetTwoConnectLimits) {
  factory_.setResolver(HostResolver(networkLookup));
  ScriptedServer server(ScriptedServer::Loopback::Ipv6);
  server.waitForPeerClose();
  server.start();
  // Two limits of 1000 ms make 2000 ms for all the addresses of a name together, however many
  // there are.
  setLimits(1000, TransferLimits().transferMilliseconds);
  {
    // Time hardly moves: the fourth address, ::1, is reached.
    SteppingClock clock(1);
    // The connection is declared after the clock and so destroyed before it; the clock outlives
    // its user in both blocks.
    factory_.setClock(&clock);
    std::unique_ptr<TcpConnection> connection(factory_.createConnection());
    EXPECT_TRUE(connection->connect("three-refusing.test", server.port()))
        << connection->getErrorText();
  }
  server.finish();
  {
    // Each clock reading 900 ms on: after the third address the two limits
    // (2000 ms) are spent, so ::1 is never tried.
    SteppingClock clock(900);
    factory_.setClock(&clock);
    std::unique_ptr<TcpConnection> connection(factory_.createConnection());
    EXPECT_FALSE(connection->connect("three-refusing.test", server.port()));
    EXPECT_STREQ(connection->getErrorText(), "Failed to establish connection with server");
  }
}

TEST_F(TcpConnectionTest, ConnectingAgainClosesTheFirstConnection) {
  server_.waitForPeerClose();
  server_.start(2);
  ASSERT_TRUE(connection_->connect("localhost", server_.port()));
  ASSERT_EQ(connection_->send("first", 5), 5);
  // The server's first script waits for a close, which has to come from this second connect, as
  // nothing else closes the first socket.
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  ASSERT_EQ(connection_->send("second", 6), 6);
  connection_.reset();
  server_.finish();

  // Fatal on purpose: with fewer than two records the indexing below would run past the end.
  ASSERT_EQ(server_.connections().size(), 2u);
  EXPECT_EQ(server_.connections()[0].received, "first");
  EXPECT_TRUE(server_.connections()[0].sawPeerClose);
  EXPECT_EQ(server_.connections()[1].received, "second");
}

// A refused disconnect leaves the socket in place, so the same object can still connect.
TEST_F(TcpConnectionTest, DisconnectWithoutConnectKeepsTheSocket) {
  EXPECT_FALSE(connection_->disconnect());
  EXPECT_STREQ(connection_->getErrorText(), "Not connected");

  server_.waitForPeerClose();
  server_.start();
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  ASSERT_EQ(connection_->send("x", 1), 1);
  // connection_ is still alive when the server finishes, so the close it saw comes from disconnect
  // and not from the destructor.
  EXPECT_TRUE(connection_->disconnect());
  server_.finish();
  EXPECT_TRUE(server_.connections()[0].sawPeerClose);
}

// The missing socket is reported ahead of the missing connection: disconnect says "No socket
// initialized" here, but "Not connected" on an unconnected object that has a socket.
TEST_F(TcpConnectionTest, ConnectWithoutSocketFails) {
  TcpConnection bare;
  EXPECT_FALSE(bare.connect("127.0.0.1", 80));
  EXPECT_STREQ(bare.getErrorText(), "No socket initialized");
  EXPECT_FALSE(bare.disconnect());
  EXPECT_STREQ(bare.getErrorText(), "No socket initialized");
}

TEST_F(TcpConnectionTest, ReceivedBytesEmptyTheErrorText) {
  server_.send("hello").waitForPeerClose();
  server_.start();
  // Fails on purpose to leave a text behind. The connect that follows keeps it, so an empty text
  // at the end is the work of receive.
  EXPECT_FALSE(connection_->connect("no-such-host.invalid", 80));
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  char buffer[16];
  int total = 0;
  // TCP keeps no message borders, so the five bytes may come in pieces. A close or timeout gives
  // -1, and the assertion then ends the loop.
  while (total < 5) {
    int count = connection_->receive(buffer + total, sizeof buffer - total);
    ASSERT_GT(count, 0);
    total += count;
  }
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_STREQ(connection_->getErrorText(), "");
}

TEST_F(TcpConnectionTest, PeerCloseGivesMinusOneAndKeepsErrorText) {
  server_.start();  // accepts and closes at once
  EXPECT_FALSE(connection_->connect("no-such-host.invalid", 80));
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  char buffer[16];
  // An orderly close gives -1 and not the 0 of the system's recv; wasClosedByPeer() is what tells
  // it from a timeout or a reset.
  EXPECT_EQ(connection_->receive(buffer, sizeof buffer), -1);
  EXPECT_TRUE(connection_->wasClosedByPeer());
  EXPECT_STREQ(connection_->getErrorText(), "Unable to resolve");
}

TEST_F(TcpConnectionTest, ReceivingNothingGivesMinusOneAndKeepsErrorText) {
  // With bytes on their way, the -1 below comes from the size and not from a lack of data.
  server_.send("hello").waitForPeerClose();
  server_.start();
  EXPECT_FALSE(connection_->connect("no-such-host.invalid", 80));
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  char buffer[16];
  for (int size : {0, -1}) {
    EXPECT_EQ(connection_->receive(buffer, size), -1) << size;
    EXPECT_STREQ(connection_->getErrorText(), "Unable to resolve") << size;
    EXPECT_FALSE(connection_->wasClosedByPeer()) << size;
  }
}

TEST_F(TcpConnectionTest, ResetIsNotAnOrderlyClose) {
  if (runsUnderWine()) GTEST_SKIP() << "Wine's recv reports a peer's reset as an orderly close";
  server_.readRequest().reset();
  server_.start();
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  // This blank line is all the request that the server's readRequest() step needs before it resets
  // the connection.
  ASSERT_EQ(connection_->send("\r\n\r\n", 4), 4);
  char buffer[16];
  EXPECT_EQ(connection_->receive(buffer, sizeof buffer), -1);
  EXPECT_FALSE(connection_->wasClosedByPeer());
}

TEST_F(TcpConnectionTest, ReceiveGivesUpAfterTransferTimeout) {
  setLimits(1000, 100);
  // The connection from SetUp still has the old limits, so it is replaced by one with the 100 ms
  // transfer limit.
  connection_.reset(factory_.createConnection());
  ASSERT_NE(connection_, nullptr);
  server_.waitForPeerClose();
  server_.start();
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  char buffer[16];
  EXPECT_EQ(connection_->receive(buffer, sizeof buffer), -1);
  EXPECT_FALSE(connection_->wasClosedByPeer());
}

TEST_F(TcpConnectionTest, SendingToAClosedPeerFailsWithoutSignal) {
  // SIGPIPE is left at its default here: only MSG_NOSIGNAL keeps the process alive.
  // The reset comes only after the connection is up and has carried a request:
  // a reset racing the handshake would fail the connect instead.
  server_.readRequest().reset();
  server_.start();
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  ASSERT_EQ(connection_->send("\r\n\r\n", 4), 4);
  server_.finish();
  std::string block(4096, 'x');
  int result = 0;
  // The first blocks may still be taken into the system's send buffer before the reset shows, so
  // up to 100 are sent, 409600 bytes in all, until one fails.
  for (int i = 0; i < 100 && result >= 0; ++i) {
    result = connection_->send(block.data(), static_cast<int>(block.size()));
  }
  EXPECT_EQ(result, -1);
}

TEST_F(TcpConnectionTest, SendingNothingGivesMinusOne) {
  server_.waitForPeerClose();
  server_.start();
  ASSERT_TRUE(connection_->connect("127.0.0.1", server_.port()));
  // The connection is up, so a -1 from send does not by itself mean that it broke.
  EXPECT_EQ(connection_->send("", 0), -1);
}

}  // namespace
