#pragma once
// The control pipe: the local socket through which the control program
// watches the service. It is a Unix domain socket of kind SOCK_SEQPACKET
// named "Velloran7Pipe" in the data folder; each message is one packet
// holding one JSON object as UTF-8, carried whole in both directions.
//
// - Every connected client gets the status message after each status
//   refresh: {"Command":"Status","Running":"Yes"|"No","Memory":kb,
//   "Threads":n,"CPU":percent with one decimal,"UpTime":text}.
// - {"Command":"Debug"} (name and value in any letter case) is answered, to that client only,
//   with {"Command":"Debug","Report":text}: the version line and a
//   diagnostic report of the process.
// - Any other message, or one that is not a JSON object, is read and
//   ignored. An incoming message above 1 MiB is dropped unread.
//
// Use: Start at the end of the service start, Stop at the service stop; it
// lives independently of the game server. Start fails (nullptr and the
// reason) when the socket cannot be created, in particular while another
// live process serves the same name; a socket file left by a process that
// died is taken over (it is recognised by nobody accepting on it).
//
// Threading: the clients are served on the service's io_context, all on one
// strand of the pipe. Broadcast may be called from any thread (it posts to
// the strand). Stop waits until the strand has closed every socket, so it
// must be called while the io_context still runs. A failed send drops that
// client (or, for a message too large for the socket, that message only).

#include <boost/asio/io_context.hpp>

#include <memory>
#include <string>

namespace vl {

struct TStatusFigures;

class TControlPipe {
 public:
  static constexpr const char* kPipeName = "Velloran7Pipe";

  // Creates the socket at path and starts accepting; nullptr with error set
  // when it cannot.
  static std::shared_ptr<TControlPipe> Start(boost::asio::io_context& io, const std::string& path,
                                             std::string& error);
  ~TControlPipe();
  TControlPipe(const TControlPipe&) = delete;
  TControlPipe& operator=(const TControlPipe&) = delete;

  // Sends one message to every connected client.
  void Broadcast(std::string message);
  // Closes the clients and the socket and removes the socket file.
  void Stop();

  struct TImpl;

 private:
  explicit TControlPipe(std::shared_ptr<TImpl> impl);
  std::shared_ptr<TImpl> impl_;
};

// The status message of the given figures.
std::string PipeStatusMessage(const TStatusFigures& figures);
// The text of the debug reply: the version line, CR LF, then the report of
// the process (threads with their names, memory, open descriptors, uptime,
// and the stack of the calling thread), lines ended by CR LF.
std::string PipeDebugReport();

}  // namespace vl
