// What the server's parts share: the faults, the server's state, and the session of one client
// connection, whose requests are served by session.cpp (packets, login, transactions),
// sql_text.cpp (batches and the statements of a text), exec.cpp (the EXEC forms of a text),
// rpc.cpp (procedure calls) and bulk.cpp (bulk loads).
#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/text.h"
#include "internal.h"

namespace tds_standin {

constexpr std::uint8_t kPktBatch = 0x01, kPktRpc = 0x03, kPktReply = 0x04, kPktAttention = 0x06,
                       kPktBulk = 0x07, kPktTm = 0x0E, kPktLogin = 0x10, kPktPrelogin = 0x12;

// The peer went away, or a fault asks the server to behave as if it had.
struct Disconnect {};

struct Fault {
  enum Kind { Fail, FailBulkRows, NullOutputs, Delay, Drop, LeaveTransactionOpen } kind;
  std::string target;  // lower case
  int number = 0;
  std::string text;
  std::chrono::milliseconds how_long{0};
  DropPoint point = DropPoint::BeforeAnswer;
};

// Whether a fault aims at this procedure (or function, or table) or at a piece of this statement.
bool matches(const Fault& f, const std::string& procedure, const std::string& statement);

inline bool same_name(const std::string& a, const std::string& b) {
  return paczki::text::EqualsIgnoreCaseAscii(a, b);
}

// Whether an argument of type `given` may be passed where `wanted` is declared. Varchar of size 0
// stands for a varchar of any size.
bool type_fits(const TypeDecl& given, const TypeDecl& wanted);
SqlError type_clash(const TypeDecl& given, const TypeDecl& wanted, const std::string& name);

// Requests carry ALL_HEADERS from TDS 7.2 on.
void skip_all_headers(Reader& r);

// Splits a statement into the few tokens the EXEC forms need.
struct Tok {
  enum Kind { Word, Var, Number, String, Punct } kind;
  std::string text;
};
std::vector<Tok> tokenize(const std::string& text);

// A variable of a text: an sp_executesql parameter or a DECLAREd local, by name.
struct TextVar {
  TypeDecl type;
  Value value;
  bool output = false;
  bool local = false;
};
using TextVars = std::vector<std::pair<std::string, TextVar>>;

struct PendingBulk {
  std::string table;
  std::vector<std::string> columns;
};

struct Server::Impl {
  ServerOptions options;
  int listen_fd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<std::int64_t> logins{0};
  std::atomic<std::int64_t> open_sessions{0};      // logged in and not yet ended
  std::atomic<std::int64_t> open_transactions{0};  // sessions with @@TRANCOUNT > 0
  std::thread acceptor;

  std::mutex mu;  // guards everything below
  std::vector<Fault> faults;
  std::vector<ReceivedCall> calls;
  struct Conn {
    int fd;
    std::thread thread;
    bool finished = false;
  };
  std::list<Conn> conns;
  int next_spid = 51;

  void accept_loop();
  void serve(int fd, int spid);
  void reap();

  std::optional<Fault> find_fault(Fault::Kind kind, const std::string& procedure,
                                  const std::string& statement) {
    std::lock_guard lock(mu);
    for (const auto& f : faults) {
      if (f.kind == kind && matches(f, procedure, statement)) return f;
    }
    return std::nullopt;
  }
  void record(ReceivedCall call) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(call));
  }
  void add_fault(Fault f) {
    std::lock_guard lock(mu);
    faults.push_back(std::move(f));
  }
};

// One client connection.
class Session {
 public:
  Session(Server::Impl& server, int fd, int spid) : srv_(server), fd_(fd), spid_(spid) {}
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  void run();

 private:
  // session.cpp: packets, login, answers, faults before an answer, transactions.
  // Reads a message; a bulk-load message stops after its first packet so that the load streams.
  bool read_message(std::uint8_t& type, Bytes& data);
  bool read_packet(std::uint8_t& type, Bytes& data);
  void read_exact(void* p, std::size_t n);
  void send(const Bytes& payload);
  void finish(Response& r, bool rpc);
  Response response() const {
    Response r;
    r.tds71 = tds71_;
    return r;
  }
  void prelogin(const Bytes& data);
  bool login(const Bytes& data);
  void before_answer(const std::string& procedure, const std::string& statement);
  bool wait_or_attention(std::chrono::milliseconds how_long);
  void transaction(const Bytes& data);
  // The connection's transaction, shared by batch statements and transaction-manager requests, as
  // SQL Server keeps it: a begin inside an open transaction nests (@@TRANCOUNT + 1), a commit ends
  // only the outermost level, a rollback ends every level.
  void begin_transaction(Response& r);
  void end_transaction(Response& r, bool commit);
  // A procedure that returns with another @@TRANCOUNT than it was called with: SQL Server's error 266
  // after its results; the transaction stays as the procedure left it.
  void procedure_exit(Response& r, const Procedure& p, int trancount_at_call);

  // sql_text.cpp: text execution shared by batches and sp_executesql.
  void batch(const Bytes& data);
  void run_text(const std::string& text, const std::vector<ParamDef>& defs, TextVars& vars, bool in_proc,
                Response& r, ReceivedCall& call);
  bool run_catalogue(const std::string& folded, const std::vector<ParamDef>& defs, TextVars& vars,
                     bool in_proc, Response& r, ReceivedCall& call);
  bool run_session_statement(const std::string& folded, bool in_proc, Response& r);
  // exec.cpp: the EXEC forms of a text.
  void run_exec(const std::vector<Tok>& toks, TextVars& vars, bool in_proc, Response& r, ReceivedCall& call);

  // rpc.cpp: procedures by RPC, and the checks every procedure call goes through.
  void rpc(const Bytes& data);
  void rpc_statement(const std::string& l, std::vector<Arg>& args, Response& resp, ReceivedCall& call);
  void rpc_procedure(const std::string& name, std::vector<Arg>& args, Response& resp, ReceivedCall& call);
  void sp_executesql(const std::string& stmt, const std::string& defs, std::vector<Arg>& values, Response& r,
                     ReceivedCall& call);
  void call_procedure(const Procedure& p, std::vector<std::optional<Arg>>& args, std::vector<Value>& outs,
                      std::vector<ResultSet>& results, ReceivedCall& call, Response& r);

  // bulk.cpp: the statements that prepare a bulk load, and the load itself.
  bool run_bulk_statement(const std::string& folded, bool in_proc, Response& r, ReceivedCall& call);
  void bulk_load(Bytes& data, bool complete);
  struct BulkInput;

  Server::Impl& srv_;
  int fd_;
  int spid_;
  sqlite3* db_ = nullptr;
  bool logged_in_ = false;
  bool tds71_ = false;
  bool cancelled_ = false;
  std::size_t packet_size_ = 4096;
  std::uint8_t packet_id_ = 1;
  std::uint64_t tran_counter_ = 0;
  int trancount_ = 0;  // @@TRANCOUNT
  Bytes tran_;         // descriptor of the open transaction, empty when none
  std::optional<PendingBulk> bulk_;
  std::map<std::int32_t, std::pair<std::string, std::string>> prepared_;  // handle -> (defs, statement)
  std::int32_t next_handle_ = 1;
};

}  // namespace tds_standin
