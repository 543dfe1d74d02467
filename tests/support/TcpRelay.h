#pragma once
// A TCP relay on the loopback address between the program and the tests'
// server, which a test cuts the way a network fails: every connection at
// once, or only the server's next answer (the request reached the server,
// its answer never reaches the program), or falls silent without closing
// anything. Connections made after a cut or a fall pass again, unless the
// relay is set down (then each is closed at once, as a server that is not
// there).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TcpRelay {
public:
    explicit TcpRelay(int serverPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    int port() const { return m_port; }
    // Ends every connection through the relay, on both sides.
    void cut();
    // The next data the server sends is dropped and the program's side of
    // that connection closed; the server's side stays until the server ends it.
    void loseNextAnswer() { m_loseNextAnswer = true; }
    void setDown(bool down) { m_down = down; }
    // The connections passed so far fall silent, as behind a firewall that
    // drops or a router that hangs: nothing more reaches either side, and
    // nothing is closed (data is kept, not forwarded). Connections made
    // after it pass. resume() forwards what was kept and goes on.
    void stall();
    void resume();
    // The connections fall silent as with stall() once `answers` more
    // pieces of the server's data have reached the program (0: never): a
    // statement's answer passes, and the rows asked for after it wait.
    void stallAfterAnswers(int answers) { m_stallAfter = answers; }
    // Connections made from now on are silent from their start (the server
    // cannot be reached, and nothing says so), until resume().
    void stallNewConnections(bool on) { m_stallNew = on; }
    // Connections made from now on fall silent each once `answers` pieces
    // of the server's data have reached the program on it (0: never), until
    // resume(): a server that accepts a connection and then says no more.
    void stallNewConnectionsAfterAnswers(int answers) { m_stallNewAfter = answers; }
    // Each piece of the server's data reaches the program ms later (0: at
    // once), as over a slow line.
    void delayAnswers(int ms) { m_delay = ms; }
    // The bytes kept back from the server so far (a request that waits).
    size_t keptForServer();
    // The bytes kept back either way (a request, or the answer to one the
    // program sent before the relay fell silent).
    size_t kept();
    // A program whose side ends (killed, its computer's power gone) leaves
    // the server's side open, as a power cut does: nothing reaches the
    // server, which keeps the attachment until the relay ends.
    void keepServerSides(bool keep) { m_keepServerSides = keep; }
    // The relay reaches the server from this address of the loopback
    // network ("127.0.0.2"), so that the server sees the programs behind it
    // at another address, as another computer's.
    void fromAddress(const char *address);
    // Connections the relay has passed so far.
    int accepted() const { return m_accepted; }

private:
    struct Pair {
        int client = -1, server = -1;
        bool stalled = false;   // kept silent by stall()
        bool endAfterAnswer = false;   // the program's end reaches the server after its answer
        int stallAfter = 0;            // falls silent after that many more answers (0: never)
        std::string toServer, toClient;   // what was kept
    };
    void loop();
    int m_listen = -1;
    int m_port = -1;
    int m_serverPort;
    std::atomic<bool> m_stop{false}, m_loseNextAnswer{false}, m_down{false}, m_keepServerSides{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_stallAfter{0};
    std::atomic<bool> m_stallNew{false};
    std::atomic<int> m_stallNewAfter{0};
    std::atomic<int> m_delay{0};
    std::atomic<unsigned> m_from{0};   // the address to reach the server from (network order); 0: any
    std::mutex m_mutex;
    std::vector<Pair> m_pairs;
    std::thread m_thread;
};

// Resumes a relay that stays silent longer than a generous bound, so that a
// run that does not end on its own fails its checks instead of hanging.
class Unstall {
public:
    explicit Unstall(TcpRelay &relay)
        : m_thread([this, &relay] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cv.wait_for(lock, std::chrono::seconds(90), [this] { return m_done; })) relay.resume();
          })
    {
    }
    ~Unstall()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    Unstall(const Unstall &) = delete;
    Unstall &operator=(const Unstall &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};
