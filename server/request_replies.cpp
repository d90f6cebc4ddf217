/*
 * Keeps a command that changes something from running twice when a client sends the same request
 * id again. Begin claims the id in storage before the command runs, and Finish turns that claim
 * into a kept reply or deletes it. Callers meet only through the stored row, so a Run from Begin
 * must be followed by Finish.
 */
#include "server/request_replies.h"

#include <algorithm>
#include <variant>

#include "common/debug_log.h"

namespace quellor::server {

RequestReplies::RequestReplies(Storage& storage, Clock clock) : storage_(storage), clock_(std::move(clock)) {}

bool RequestReplies::IsRequestId(std::string_view id) {
  return id.size() >= 16 && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                  c == '_';
         });
}

bool RequestReplies::Keeps(const quellor::wire::TAny_Req& command) {
  return std::holds_alternative<TReq_Update_LeaderBoard>(command) ||
         std::holds_alternative<TReq_Use_Hint>(command) || std::holds_alternative<TReq_Buy_Item>(command) ||
         std::holds_alternative<TReq_Play_Game>(command) ||
         std::holds_alternative<TReq_Update_ProFile>(command) ||
         std::holds_alternative<TReq_Forget_Login>(command);
}

RequestReplies::Claim RequestReplies::Begin(int64_t player_id, const std::string& request_id, std::string* reply) {
  const int64_t now = clock_();
  Claim claim = Claim::Run;
  const bool ok = storage_.Write([&](StorageTx& tx) {
    claim = Claim::Run;
    if (auto row = tx.FindRequestReply(player_id, request_id)) {
      if (row->reply) {
        claim = Claim::Replay;
        *reply = *row->reply;
        return;
      }
      // A row without a reply is a claim whose command has not finished. At now = 1000 one started
      // at 881 answers Busy, while one started at 880 is 120 seconds old and is claimed anew
      // below.
      if (row->started_at > now - kStaleClaimSeconds) {
        claim = Claim::Busy;
        return;
      }
    }
    tx.PutRequestReply(player_id, request_id, RequestReply{now, std::nullopt});
  });
  if (!ok) return Claim::Failed;
  // Of several threads that find the hourly purge due, the exchange lets one through. The purge
  // has a transaction of its own, so its failure leaves the new claim standing.
  if (int64_t last = last_purge_.load(); now - last >= 3600 && last_purge_.compare_exchange_strong(last, now)) {
    if (!storage_.Write([&](StorageTx& tx) { tx.DeleteRequestRepliesBefore(now - kKeepSeconds); }))
      quellor::DebugLog("server: old request replies could not be dropped");
  }
  return claim;
}

void RequestReplies::Finish(int64_t player_id, const std::string& request_id, bool ok, const std::string& reply) {
  const bool written = storage_.Write([&](StorageTx& tx) {
    if (ok) tx.PutRequestReply(player_id, request_id, RequestReply{clock_(), reply});
    else tx.DeleteRequestReply(player_id, request_id);
  });
  if (!written) quellor::DebugLog("server: the reply of a request id could not be kept");
}

}  // namespace quellor::server
