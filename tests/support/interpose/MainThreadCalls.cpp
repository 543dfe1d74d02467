// A check, loaded with LD_PRELOAD, that the process makes no call to a
// Firebird server on its main thread: a call over TCP may wait for the
// network as long as it likes, and the main thread is the one that keeps
// the windows answering.
//
// It defines the client library's functions that talk to a server and hands
// each on to the library's own (dlsym(RTLD_NEXT)). It tells server handles
// from embedded ones:
//   - an attachment (isc_attach_database, isc_create_database) made by a
//     name with a host before the colon ("host:path", "host/port:path",
//     "inet://host/path"; not a one-letter drive "C:\...", not a bare path
//     or alias) is a server attachment; a service attached as
//     "host:service_mgr" likewise;
//   - a statement allocated on a server attachment, a transaction whose
//     blocks name one (isc_start_multiple, or started by an immediate
//     statement on one), a blob opened or created on one, are server handles;
//   - handles are forgotten once detached, dropped, freed, ended or closed.
//   - an immediate statement (isc_dsql_execute_immediate, _exec_immed2) or
//     a blob call counts when its attachment or its transaction is a
//     server's; either may be null.
// The main thread is the thread whose id is the process's id.
//
// Each call on a server handle made on the main thread is counted; the
// first call from each distinct call site (the function and the program's
// innermost return addresses) is told on stderr at once in one line. At the
// process's end (a destructor of this library, after the program's own exit
// handlers) a process that made any such call prints them in short (the
// function and the program's frame that called it), then every call site
// with its backtrace, symbolised by llvm-symbolizer or addr2line (function,
// file and line of each frame of the program), and ends with _exit(97)
// whatever its own exit status was. A process that made none is left alone.
//
// Which processes are checked: those whose executable (/proc/self/exe) is
// named `kivuna` or starts with `server_tst_`. Others, that a checked
// process starts and that inherit LD_PRELOAD (gbak, isql, the tests' relay,
// a tool), make their calls on their own main thread legitimately and only
// pass through. KIVUNA_COUNT_MAIN_THREAD_CALLS=1 checks the process it is
// set for, whatever its name (the processes it starts do not inherit that
// choice); KIVUNA_COUNT_MAIN_THREAD_CALLS=0 leaves it and those it starts
// alone. A checked process that a checked
// process started (KIVUNA_COUNT_MAIN_THREAD_CALLS_OUTER is set) reports its
// calls but keeps its exit status, unless KIVUNA_COUNT_MAIN_THREAD_CALLS=1.
//
// Not defined here: isc_start_transaction (the program exports its own,
// which calls isc_start_multiple) and fb_cancel_operation (made from other
// threads on purpose, to interrupt a waiting call).
#include <ibase.h>

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

extern char **environ;

namespace {

bool g_checked = false;
bool g_nested = false;   // started by a checked process: tells, keeps its status
const char kOuter[] = "KIVUNA_COUNT_MAIN_THREAD_CALLS_OUTER";
// Plain characters: the report comes after the process's C++ objects are gone.
char g_exe[4096];
uintptr_t g_exeBase = 0;   // where the executable is loaded
uintptr_t g_exeStart = 0, g_exeEnd = 0;   // the executable's segments in memory

bool inProgram(void *address)
{
    const auto a = reinterpret_cast<uintptr_t>(address);
    return a > g_exeStart && a <= g_exeEnd;
}

struct Site {
    const char *function;
    std::vector<void *> frames;
    long calls = 0;
};

struct State {
    std::mutex mutex;
    std::set<unsigned> databases, transactions, statements, blobs, services;
    std::map<std::string, Site> sites;   // by function and return addresses
    std::vector<std::string> order;      // the sites' keys, first seen first
    long calls = 0;
};

// Never destroyed: calls may come during the process's end.
State &state()
{
    static State *s = new State;
    return *s;
}

bool onMainThread() { return syscall(SYS_gettid) == getpid(); }

// Whether a database or service name reaches a server over the network.
bool namesServer(const char *name, short length)
{
    if (!name) return false;
    const std::string n = length > 0 ? std::string(name, size_t(length)) : std::string(name);
    for (const char *scheme : {"inet://", "inet4://", "inet6://"})
        if (n.rfind(scheme, 0) == 0) return true;
    if (n.rfind("xnet://", 0) == 0) return false;
    if (!n.empty() && n[0] == '[') return true;   // [IPv6 address]:path
    const size_t colon = n.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (colon == 1) return false;                  // a drive letter
    if (n[0] == '/' || n[0] == '\\' || n[0] == '.') return false;   // a bare path
    return true;
}

void *resolve(const char *name)
{
    void *f = dlsym(RTLD_NEXT, name);
    if (!f) {
        // The client library not yet in the global scope: load it.
        void *lib = dlopen("libfbclient.so.2", RTLD_LAZY | RTLD_GLOBAL);
        if (lib) f = dlsym(lib, name);
    }
    if (!f) {
        fprintf(stderr, "MainThreadCalls: the client library has no %s\n", name);
        abort();
    }
    return f;
}

#define REAL(fn) (reinterpret_cast<decltype(&fn)>(realOf<__COUNTER__>(#fn)))
template <int N>
void *realOf(const char *name)
{
    static std::atomic<void *> f{nullptr};
    void *p = f.load(std::memory_order_acquire);
    if (!p) {
        p = resolve(name);
        f.store(p, std::memory_order_release);
    }
    return p;
}

// Whether a return address lies in the client library or in this one (the
// client library's function may have handed on to another by a jump, its
// frame gone).
bool fromClientLibrary(void *address)
{
    static void *client = [] {
        Dl_info info{};
        return dladdr(resolve("isc_attach_database"), &info) ? info.dli_fbase : nullptr;
    }();
    static void *self = [] {
        Dl_info info{};
        return dladdr(reinterpret_cast<void *>(&fromClientLibrary), &info) ? info.dli_fbase : nullptr;
    }();
    Dl_info info{};
    return dladdr(static_cast<char *>(address) - 1, &info) && (info.dli_fbase == client || info.dli_fbase == self);
}

unsigned value(const FB_API_HANDLE *h) { return h ? *h : 0; }

bool holds(const std::set<unsigned> &set, const FB_API_HANDLE *h)
{
    return h && *h && set.count(*h);
}

// Counts a call on a server handle made on the main thread, telling a new
// call site on stderr. Not inlined: the frames it skips are its own and the
// function's defined here.
__attribute__((noinline)) void count(const char *function)
{
    if (!g_checked || !onMainThread()) return;
    void *frames[64];
    const int n = backtrace(frames, 64);
    // Frame 0 is count, frame 1 the function defined here, frame 2 its
    // caller. A call the client library makes of its own (isc_dsql_execute
    // calls isc_dsql_execute2) is part of the call counted already.
    if (n > 2 && fromClientLibrary(frames[2])) return;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.calls;
    // A call site: the function and the program's innermost frames (those
    // of the libraries between vary with no difference to the program).
    std::string key = function;
    for (int i = 2, kept = 0; i < n && kept < 6; ++i)
        if (inProgram(frames[i])) {
            key += ' ' + std::to_string(reinterpret_cast<uintptr_t>(frames[i]));
            ++kept;
        }
    auto it = s.sites.find(key);
    if (it != s.sites.end()) {
        ++it->second.calls;
        return;
    }
    Site site{function, std::vector<void *>(frames + 2, frames + (n > 2 ? n : 2)), 1};
    s.sites.emplace(key, site);
    s.order.push_back(key);
    // The backtrace, symbolised, comes with the report at the end.
    fprintf(stderr, "MainThreadCalls: %s on the main thread of %s, over a server attachment (call site %zu)\n",
            function, g_exe, s.order.size());
    fflush(stderr);
}

// The state, under its mutex, for as long as the guard lives.
struct Guard {
    State &s = state();
    std::unique_lock<std::mutex> lock{s.mutex};
};

// ---- symbolising at the end ----

struct Frame {
    void *address;
    std::string module;
    uintptr_t offset = 0;       // for addr2line
    std::string symbol;         // from the dynamic symbol table, when known
    std::string where;          // from addr2line
};

Frame frameOf(void *address)
{
    Frame f;
    f.address = address;
    Dl_info info{};
    // A return address: the call is the byte before it.
    void *call = static_cast<char *>(address) - 1;
    if (dladdr(call, &info) && info.dli_fname) {
        f.module = reinterpret_cast<uintptr_t>(info.dli_fbase) == g_exeBase ? g_exe : info.dli_fname;
        const auto *header = static_cast<const ElfW(Ehdr) *>(info.dli_fbase);
        f.offset = header && header->e_type == ET_EXEC ? reinterpret_cast<uintptr_t>(call)
                                                        : reinterpret_cast<uintptr_t>(call) - reinterpret_cast<uintptr_t>(info.dli_fbase);
        if (info.dli_sname) {
            int failed = 0;
            char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &failed);
            f.symbol = !failed && demangled ? demangled : info.dli_sname;
            free(demangled);
        }
    }
    return f;
}

// Runs a symboliser on one module's offsets: the function and the file and
// line of each, as "function at file:line". llvm-symbolizer reads the split
// debug information the build makes; addr2line, when it is not installed,
// names the functions.
std::vector<std::string> symboliser(const char *tool, const std::string &module, const std::vector<uintptr_t> &offsets)
{
    std::vector<std::string> out;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return out;
    std::vector<std::string> args{tool};
    if (strcmp(tool, "llvm-symbolizer") == 0)
        args.insert(args.end(), {"--output-style=GNU", "--functions=linkage", "--demangle", "--no-inlines"});
    else
        args.insert(args.end(), {"-f", "-C"});
    args.insert(args.end(), {"-e", module});
    for (uintptr_t o : offsets) {
        char buf[32];
        snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(o));
        args.push_back(buf);
    }
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The symboliser must not carry this library.
    std::vector<char *> env;
    for (char **e = environ; e && *e; ++e)
        if (strncmp(*e, "LD_PRELOAD=", 11) != 0) env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, tool, &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::vector<std::string> lines;
    if (rc == 0) {
        std::string text;
        char buf[4096];
        ssize_t got;
        while ((got = read(pipeFds[0], buf, sizeof buf)) > 0) text.append(buf, size_t(got));
        int status = 0;
        waitpid(pid, &status, 0);
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    close(pipeFds[0]);
    // Two lines for each address: the function, then file:line.
    if (lines.size() != 2 * offsets.size()) return out;
    for (size_t i = 0; i < offsets.size(); ++i) {
        const std::string &function = lines[2 * i];
        std::string where = lines[2 * i + 1];
        if (function == "??") continue;
        // A file of the project by its path in the checkout ("src/data/...").
        for (const char *top : {"/src/", "/tests/", "/bench/"})
            if (const size_t at = where.rfind(top); at != std::string::npos) {
                where = where.substr(at + 1);
                break;
            }
        out.push_back(where.rfind("??", 0) == 0 ? function : function + " at " + where);
    }
    if (out.size() != offsets.size()) out.clear();
    return out;
}

std::vector<std::string> addr2line(const std::string &module, const std::vector<uintptr_t> &offsets)
{
    std::vector<std::string> lines = symboliser("llvm-symbolizer", module, offsets);
    if (lines.empty()) lines = symboliser("addr2line", module, offsets);
    return lines;
}

void symbolise(std::vector<Frame> &frames)
{
    std::map<std::string, std::vector<size_t>> byModule;
    for (size_t i = 0; i < frames.size(); ++i)
        if (!frames[i].module.empty()) byModule[frames[i].module].push_back(i);
    for (auto &[module, indices] : byModule) {
        std::vector<uintptr_t> offsets;
        for (size_t i : indices) offsets.push_back(frames[i].offset);
        const std::vector<std::string> lines = addr2line(module, offsets);
        if (lines.size() != indices.size()) continue;
        for (size_t k = 0; k < indices.size(); ++k) frames[indices[k]].where = lines[k];
    }
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void report()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<Frame> flat;
    for (const std::string &key : s.order)
        for (void *a : s.sites[key].frames) flat.push_back(frameOf(a));
    symbolise(flat);
    std::vector<std::vector<Frame>> frames;
    size_t next = 0;
    for (const std::string &key : s.order) {
        const size_t count = s.sites[key].frames.size();
        frames.emplace_back(flat.begin() + long(next), flat.begin() + long(next + count));
        next += count;
    }
    // The program's innermost frame names a site in one line.
    auto firstOf = [](const std::vector<Frame> &fs) {
        for (const Frame &f : fs)
            if (f.module == g_exe && !f.where.empty()) return f.where;
        return std::string("(no frame of the program)");
    };
    fprintf(stderr, "\nMainThreadCalls: %ld call(s) to the server on the main thread of %s, from %zu call site(s).\n",
            s.calls, g_exe, s.order.size());
    // First in short: each function with the program's frame that called it.
    std::map<std::string, std::pair<long, int>> brief;
    std::vector<std::string> briefOrder;
    for (size_t i = 0; i < s.order.size(); ++i) {
        const Site &site = s.sites[s.order[i]];
        const std::string line = std::string(site.function) + " from " + firstOf(frames[i]);
        auto [it, added] = brief.emplace(line, std::make_pair(0L, 0));
        if (added) briefOrder.push_back(line);
        it->second.first += site.calls;
        ++it->second.second;
    }
    fprintf(stderr, "In short (calls, call sites):\n");
    for (const std::string &line : briefOrder)
        fprintf(stderr, "  %5ld %4d  %s\n", brief[line].first, brief[line].second, line.c_str());
    // Then each call site: the libraries' frames down to the program's, then
    // the program's frames.
    for (size_t i = 0; i < s.order.size(); ++i) {
        const Site &site = s.sites[s.order[i]];
        fprintf(stderr, "\n#%zu %s (%ld call(s)) from %s\n", i + 1, site.function, site.calls,
                firstOf(frames[i]).c_str());
        bool reached = false, skipped = false;
        for (const Frame &f : frames[i]) {
            if (f.module == g_exe) {
                reached = true;
                skipped = false;
                fprintf(stderr, "    %s\n", f.where.empty() ? "??" : f.where.c_str());
            } else if (!reached) {
                fprintf(stderr, "    [%s+0x%lx] %s\n", baseName(f.module).c_str(), static_cast<unsigned long>(f.offset),
                        !f.symbol.empty() ? f.symbol.c_str() : f.where.c_str());
            } else if (!skipped) {
                skipped = true;
                fprintf(stderr, "    ...\n");
            }
        }
    }
    fflush(stderr);
}

__attribute__((constructor)) void start()
{
    const ssize_t n = readlink("/proc/self/exe", g_exe, sizeof g_exe - 1);
    g_exe[n > 0 ? n : 0] = 0;
    // The first object of the list is the executable.
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            g_exeBase = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr) &ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                const uintptr_t from = info->dlpi_addr + ph.p_vaddr, to = from + ph.p_memsz;
                if (!g_exeStart || from < g_exeStart) g_exeStart = from;
                if (to > g_exeEnd) g_exeEnd = to;
            }
            return 1;
        },
        nullptr);
    const std::string name = baseName(g_exe);
    g_checked = name == "kivuna" || name.rfind("server_tst_", 0) == 0;
    // A check asked for by name is this process's alone: the programs it
    // starts (gbak) choose by their own names again. Off is off for them too.
    const char *value = getenv("KIVUNA_COUNT_MAIN_THREAD_CALLS");
    const std::string forced = value ? value : "";
    if (forced == "1") unsetenv("KIVUNA_COUNT_MAIN_THREAD_CALLS");
    if (!forced.empty()) g_checked = forced != "0";
    if (!g_checked) return;
    state();
    // A process a checked one started (the program or the test program run
    // again as a part of a test: a second workstation, a restore cut off at
    // a stage) is a part of that test's story, whose outcome depends on its
    // status: it tells its calls but keeps its status, unless it is asked
    // for by name (KIVUNA_COUNT_MAIN_THREAD_CALLS=1).
    if (getenv(kOuter) && forced != "1") g_nested = true;
    else setenv(kOuter, std::to_string(getpid()).c_str(), 1);
}

__attribute__((destructor)) void end()
{
    if (!g_checked || !onMainThread()) return;
    long calls;
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        calls = s.calls;
    }
    if (calls == 0) return;
    fflush(stdout);
    report();
    if (g_nested) {
        fprintf(stderr, "MainThreadCalls: started by a checked process, this one keeps its own status.\n");
        return;
    }
    _exit(97);
}

// After a call that may have started or ended a transaction in *tr (an
// immediate statement: SET TRANSACTION, COMMIT), on a server attachment.
void followTransaction(State &s, unsigned before, const FB_API_HANDLE *tr)
{
    const unsigned after = value(tr);
    if (before == after) return;
    if (before) s.transactions.erase(before);
    if (after) s.transactions.insert(after);
}

// The TEB isc_start_multiple takes, one for each database.
struct Teb {
    isc_db_handle *database;
    long tpbLength;
    const char *tpb;
};

} // namespace

extern "C" {

// ---- attachments ----

ISC_STATUS ISC_EXPORT isc_attach_database(ISC_STATUS *status, short length, const ISC_SCHAR *name, isc_db_handle *db,
                                          short dpbLength, const ISC_SCHAR *dpb)
{
    const bool server = g_checked && namesServer(name, length);
    if (server) count("isc_attach_database");
    const ISC_STATUS rc = REAL(isc_attach_database)(status, length, name, db, dpbLength, dpb);
    if (server && !rc && value(db)) {
        Guard g;
        g.s.databases.insert(value(db));
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_create_database(ISC_STATUS *status, short length, const ISC_SCHAR *name, isc_db_handle *db,
                                          short dpbLength, const ISC_SCHAR *dpb, short type)
{
    const bool server = g_checked && namesServer(name, length);
    if (server) count("isc_create_database");
    const ISC_STATUS rc = REAL(isc_create_database)(status, length, name, db, dpbLength, dpb, type);
    if (server && !rc && value(db)) {
        Guard g;
        g.s.databases.insert(value(db));
    }
    return rc;
}

// A call on a handle of one kind (kept in the set of that name) that ends
// it when it succeeds (the handle set to zero), or keeps it (a transaction's
// retaining, prepare).
#define HANDLE_CALL(fn, Handle, set)                                                                                   \
    ISC_STATUS ISC_EXPORT fn(ISC_STATUS *status, Handle *h)                                                           \
    {                                                                                                                  \
        const unsigned before = value(h);                                                                              \
        bool server = false;                                                                                           \
        if (g_checked) {                                                                                               \
            Guard g;                                                                                                   \
            server = holds(g.s.set, h);                                                                                \
        }                                                                                                              \
        if (server) count(#fn);                                                                                        \
        const ISC_STATUS rc = REAL(fn)(status, h);                                                                     \
        if (server && !value(h)) {                                                                                     \
            Guard g;                                                                                                   \
            g.s.set.erase(before);                                                                                     \
        }                                                                                                              \
        return rc;                                                                                                     \
    }
#define ENDING_DB_CALL(fn) HANDLE_CALL(fn, isc_db_handle, databases)
ENDING_DB_CALL(isc_detach_database)
ENDING_DB_CALL(isc_drop_database)

ISC_STATUS ISC_EXPORT isc_database_info(ISC_STATUS *status, isc_db_handle *db, short itemLength, const ISC_SCHAR *items,
                                        short bufferLength, ISC_SCHAR *buffer)
{
    bool server = false;
    if (g_checked) {
        Guard g;
        server = holds(g.s.databases, db);
    }
    if (server) count("isc_database_info");
    return REAL(isc_database_info)(status, db, itemLength, items, bufferLength, buffer);
}

// ---- statements ----

#define ALLOCATE_CALL(fn)                                                                                              \
    ISC_STATUS ISC_EXPORT fn(ISC_STATUS *status, isc_db_handle *db, isc_stmt_handle *stmt)                            \
    {                                                                                                                  \
        bool server = false;                                                                                           \
        if (g_checked) {                                                                                               \
            Guard g;                                                                                                   \
            server = holds(g.s.databases, db);                                                                         \
        }                                                                                                              \
        if (server) count(#fn);                                                                                        \
        const ISC_STATUS rc = REAL(fn)(status, db, stmt);                                                             \
        if (server && !rc && value(stmt)) {                                                                            \
            Guard g;                                                                                                   \
            g.s.statements.insert(value(stmt));                                                                        \
        }                                                                                                              \
        return rc;                                                                                                     \
    }
ALLOCATE_CALL(isc_dsql_allocate_statement)
ALLOCATE_CALL(isc_dsql_alloc_statement2)

// Whether a statement or transaction is a server's.
static bool serverStatement(isc_tr_handle *tr, isc_stmt_handle *stmt)
{
    if (!g_checked) return false;
    Guard g;
    return holds(g.s.statements, stmt) || holds(g.s.transactions, tr);
}

ISC_STATUS ISC_EXPORT isc_dsql_prepare(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                       unsigned short length, const ISC_SCHAR *sql, unsigned short dialect, XSQLDA *out)
{
    if (serverStatement(tr, stmt)) count("isc_dsql_prepare");
    return REAL(isc_dsql_prepare)(status, tr, stmt, length, sql, dialect, out);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe(ISC_STATUS *status, isc_stmt_handle *stmt, unsigned short version, XSQLDA *da)
{
    if (serverStatement(nullptr, stmt)) count("isc_dsql_describe");
    return REAL(isc_dsql_describe)(status, stmt, version, da);
}

ISC_STATUS ISC_EXPORT isc_dsql_describe_bind(ISC_STATUS *status, isc_stmt_handle *stmt, unsigned short version,
                                             XSQLDA *da)
{
    if (serverStatement(nullptr, stmt)) count("isc_dsql_describe_bind");
    return REAL(isc_dsql_describe_bind)(status, stmt, version, da);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                       unsigned short version, const XSQLDA *in)
{
    const bool server = serverStatement(tr, stmt);
    const unsigned before = value(tr);
    if (server) count("isc_dsql_execute");
    const ISC_STATUS rc = REAL(isc_dsql_execute)(status, tr, stmt, version, in);
    if (server) {
        Guard g;
        followTransaction(g.s, before, tr);
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_dsql_execute2(ISC_STATUS *status, isc_tr_handle *tr, isc_stmt_handle *stmt,
                                        unsigned short version, const XSQLDA *in, const XSQLDA *out)
{
    const bool server = serverStatement(tr, stmt);
    const unsigned before = value(tr);
    if (server) count("isc_dsql_execute2");
    const ISC_STATUS rc = REAL(isc_dsql_execute2)(status, tr, stmt, version, in, out);
    if (server) {
        Guard g;
        followTransaction(g.s, before, tr);
    }
    return rc;
}

// An immediate statement runs on the attachment it names, or on the
// transaction's when it names none.
static bool serverImmediate(isc_db_handle *db, isc_tr_handle *tr)
{
    if (!g_checked) return false;
    Guard g;
    return holds(g.s.databases, db) || holds(g.s.transactions, tr);
}

ISC_STATUS ISC_EXPORT isc_dsql_execute_immediate(ISC_STATUS *status, isc_db_handle *db, isc_tr_handle *tr,
                                                 unsigned short length, const ISC_SCHAR *sql, unsigned short dialect,
                                                 const XSQLDA *in)
{
    const bool server = serverImmediate(db, tr);
    const unsigned before = value(tr);
    if (server) count("isc_dsql_execute_immediate");
    const ISC_STATUS rc = REAL(isc_dsql_execute_immediate)(status, db, tr, length, sql, dialect, in);
    if (server) {
        Guard g;
        followTransaction(g.s, before, tr);
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_dsql_exec_immed2(ISC_STATUS *status, isc_db_handle *db, isc_tr_handle *tr,
                                           unsigned short length, const ISC_SCHAR *sql, unsigned short dialect,
                                           const XSQLDA *in, const XSQLDA *out)
{
    const bool server = serverImmediate(db, tr);
    const unsigned before = value(tr);
    if (server) count("isc_dsql_exec_immed2");
    const ISC_STATUS rc = REAL(isc_dsql_exec_immed2)(status, db, tr, length, sql, dialect, in, out);
    if (server) {
        Guard g;
        followTransaction(g.s, before, tr);
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_dsql_fetch(ISC_STATUS *status, isc_stmt_handle *stmt, unsigned short version,
                                     const XSQLDA *out)
{
    if (serverStatement(nullptr, stmt)) count("isc_dsql_fetch");
    return REAL(isc_dsql_fetch)(status, stmt, version, out);
}

ISC_STATUS ISC_EXPORT isc_dsql_free_statement(ISC_STATUS *status, isc_stmt_handle *stmt, unsigned short option)
{
    const unsigned before = value(stmt);
    const bool server = serverStatement(nullptr, stmt);
    if (server) count("isc_dsql_free_statement");
    const ISC_STATUS rc = REAL(isc_dsql_free_statement)(status, stmt, option);
    if (server && (option & DSQL_drop) && !value(stmt)) {
        Guard g;
        g.s.statements.erase(before);
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_dsql_sql_info(ISC_STATUS *status, isc_stmt_handle *stmt, short itemLength,
                                        const ISC_SCHAR *items, short bufferLength, ISC_SCHAR *buffer)
{
    if (serverStatement(nullptr, stmt)) count("isc_dsql_sql_info");
    return REAL(isc_dsql_sql_info)(status, stmt, itemLength, items, bufferLength, buffer);
}

ISC_STATUS ISC_EXPORT isc_dsql_set_cursor_name(ISC_STATUS *status, isc_stmt_handle *stmt, const ISC_SCHAR *name,
                                               unsigned short type)
{
    if (serverStatement(nullptr, stmt)) count("isc_dsql_set_cursor_name");
    return REAL(isc_dsql_set_cursor_name)(status, stmt, name, type);
}

// ---- transactions ----

ISC_STATUS ISC_EXPORT isc_start_multiple(ISC_STATUS *status, isc_tr_handle *tr, short count_, void *vector)
{
    bool server = false;
    if (g_checked && vector) {
        Guard g;
        const Teb *teb = static_cast<const Teb *>(vector);
        for (short i = 0; i < count_; ++i)
            if (holds(g.s.databases, teb[i].database)) server = true;
    }
    if (server) count("isc_start_multiple");
    const ISC_STATUS rc = REAL(isc_start_multiple)(status, tr, count_, vector);
    if (server && !rc && value(tr)) {
        Guard g;
        g.s.transactions.insert(value(tr));
    }
    return rc;
}

#define TRANSACTION_CALL(fn) HANDLE_CALL(fn, isc_tr_handle, transactions)
TRANSACTION_CALL(isc_commit_transaction)
TRANSACTION_CALL(isc_commit_retaining)
TRANSACTION_CALL(isc_rollback_transaction)
TRANSACTION_CALL(isc_rollback_retaining)
TRANSACTION_CALL(isc_prepare_transaction)
TRANSACTION_CALL(fb_disconnect_transaction)

ISC_STATUS ISC_EXPORT isc_transaction_info(ISC_STATUS *status, isc_tr_handle *tr, short itemLength,
                                           const ISC_SCHAR *items, short bufferLength, ISC_SCHAR *buffer)
{
    bool server = false;
    if (g_checked) {
        Guard g;
        server = holds(g.s.transactions, tr);
    }
    if (server) count("isc_transaction_info");
    return REAL(isc_transaction_info)(status, tr, itemLength, items, bufferLength, buffer);
}

// ---- blobs ----

ISC_STATUS ISC_EXPORT isc_open_blob2(ISC_STATUS *status, isc_db_handle *db, isc_tr_handle *tr, isc_blob_handle *blob,
                                     ISC_QUAD *id, ISC_USHORT bpbLength, const ISC_UCHAR *bpb)
{
    const bool server = serverImmediate(db, tr);
    if (server) count("isc_open_blob2");
    const ISC_STATUS rc = REAL(isc_open_blob2)(status, db, tr, blob, id, bpbLength, bpb);
    if (server && !rc && value(blob)) {
        Guard g;
        g.s.blobs.insert(value(blob));
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_create_blob2(ISC_STATUS *status, isc_db_handle *db, isc_tr_handle *tr, isc_blob_handle *blob,
                                       ISC_QUAD *id, short bpbLength, const ISC_SCHAR *bpb)
{
    const bool server = serverImmediate(db, tr);
    if (server) count("isc_create_blob2");
    const ISC_STATUS rc = REAL(isc_create_blob2)(status, db, tr, blob, id, bpbLength, bpb);
    if (server && !rc && value(blob)) {
        Guard g;
        g.s.blobs.insert(value(blob));
    }
    return rc;
}

static bool serverBlob(isc_blob_handle *blob)
{
    if (!g_checked) return false;
    Guard g;
    return holds(g.s.blobs, blob);
}

ISC_STATUS ISC_EXPORT isc_get_segment(ISC_STATUS *status, isc_blob_handle *blob, unsigned short *got,
                                      unsigned short bufferLength, ISC_SCHAR *buffer)
{
    if (serverBlob(blob)) count("isc_get_segment");
    return REAL(isc_get_segment)(status, blob, got, bufferLength, buffer);
}

ISC_STATUS ISC_EXPORT isc_put_segment(ISC_STATUS *status, isc_blob_handle *blob, unsigned short length,
                                      const ISC_SCHAR *buffer)
{
    if (serverBlob(blob)) count("isc_put_segment");
    return REAL(isc_put_segment)(status, blob, length, buffer);
}

#define ENDING_BLOB_CALL(fn)                                                                                           \
    ISC_STATUS ISC_EXPORT fn(ISC_STATUS *status, isc_blob_handle *blob)                                               \
    {                                                                                                                  \
        const unsigned before = value(blob);                                                                           \
        const bool server = serverBlob(blob);                                                                          \
        if (server) count(#fn);                                                                                        \
        const ISC_STATUS rc = REAL(fn)(status, blob);                                                                  \
        if (server && !value(blob)) {                                                                                  \
            Guard g;                                                                                                   \
            g.s.blobs.erase(before);                                                                                   \
        }                                                                                                              \
        return rc;                                                                                                     \
    }
ENDING_BLOB_CALL(isc_close_blob)
ENDING_BLOB_CALL(isc_cancel_blob)

// ---- services ----

ISC_STATUS ISC_EXPORT isc_service_attach(ISC_STATUS *status, unsigned short length, const ISC_SCHAR *name,
                                         isc_svc_handle *svc, unsigned short spbLength, const ISC_SCHAR *spb)
{
    const bool server = g_checked && namesServer(name, short(length));
    if (server) count("isc_service_attach");
    const ISC_STATUS rc = REAL(isc_service_attach)(status, length, name, svc, spbLength, spb);
    if (server && !rc && value(svc)) {
        Guard g;
        g.s.services.insert(value(svc));
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_service_detach(ISC_STATUS *status, isc_svc_handle *svc)
{
    const unsigned before = value(svc);
    bool server = false;
    if (g_checked) {
        Guard g;
        server = holds(g.s.services, svc);
    }
    if (server) count("isc_service_detach");
    const ISC_STATUS rc = REAL(isc_service_detach)(status, svc);
    if (server && !value(svc)) {
        Guard g;
        g.s.services.erase(before);
    }
    return rc;
}

ISC_STATUS ISC_EXPORT isc_service_query(ISC_STATUS *status, isc_svc_handle *svc, isc_resv_handle *reserved,
                                        unsigned short sendLength, const ISC_SCHAR *send, unsigned short requestLength,
                                        const ISC_SCHAR *request, unsigned short bufferLength, ISC_SCHAR *buffer)
{
    bool server = false;
    if (g_checked) {
        Guard g;
        server = holds(g.s.services, svc);
    }
    if (server) count("isc_service_query");
    return REAL(isc_service_query)(status, svc, reserved, sendLength, send, requestLength, request, bufferLength,
                                   buffer);
}

ISC_STATUS ISC_EXPORT isc_service_start(ISC_STATUS *status, isc_svc_handle *svc, isc_resv_handle *reserved,
                                        unsigned short length, const ISC_SCHAR *spb)
{
    bool server = false;
    if (g_checked) {
        Guard g;
        server = holds(g.s.services, svc);
    }
    if (server) count("isc_service_start");
    return REAL(isc_service_start)(status, svc, reserved, length, spb);
}

} // extern "C"
