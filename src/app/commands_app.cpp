// Application commands that stand beside the forty of the table.
#include "app/commands.h"
#include "core/settings.h"
#include "integrity/integrity.h"

namespace ordvane {

std::vector<CommandSpec> app_commands() {
  return {
      // The base address of the update check and of the workspace sync.
      {"account_service_origin", Runs::Dispatch, {}, [](App&, const Args&) -> json { return update_origin(); }, {}},
      // The origins of the liquidation-map sites, by site id.
      {"liquidation_map_sites", Runs::Dispatch, {},
       [](App&, const Args&) -> json {
         json out = json::object();
         for (const auto& site : liquidation_map_sites()) out[site.id] = site.origin;
         return out;
       },
       {}},
      // One window's digest of a streaming server, for the chart's own bar-count check.
      {"fetch_integrity_digest",
       Runs::Task,
       {{"serverUrl", ArgType::Text},
        {"exchange", ArgType::Text},
        {"symbol", ArgType::Text},
        {"from", ArgType::I64},
        {"to", ArgType::I64},
        {"tf", ArgType::Text},
        {"kind", ArgType::Text}},
       {},
       [](App&, Args args) -> boost::asio::awaitable<json> {
         integrity::IntegritySub sub{args.text("exchange"), args.text("symbol"), args.text("tf"),
                                     args.text("serverUrl")};
         auto digest = co_await integrity::fetch_window_digest(sub, args.i64("from"), args.i64("to"), sub.tf,
                                                               args.text("kind"), std::chrono::seconds(5));
         co_return std::move(digest).take();
       }},
  };
}

}  // namespace ordvane
