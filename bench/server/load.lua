-- wrk script for quellor-server: posts one kind of command as the players whose
-- session ids are in a file, one per line.
--   wrk -t4 -c64 -d30s --latency -s load.lua http://127.0.0.1:PORT/ -- MODE SESSIONS [POSITIONS|RECORDS]
-- MODE: title (title data), rank (one level-ranking row), play (play then submit,
-- alternating, each pair as one player). POSITIONS: rank rows asked for are spread
-- over this many positions (default: one per session). RECORDS (play): genuine plays of
-- levels 1 to 200 as quellor_load_setup writes them, submitted so that their replay
-- ranks them (without it a made-up record is submitted, which the replay refuses).

local threads = {}

-- QUELLOR_LOAD_PORTS=P1,P2,... in the environment: thread i posts to 127.0.0.1:P(i mod n),
-- so that each thread talks to one of several server processes.
local ports = {}
for port in (os.getenv("QUELLOR_LOAD_PORTS") or ""):gmatch("%d+") do table.insert(ports, port) end

function setup(thread)
  thread:set("thread_no", #threads)
  if #ports > 0 then thread.addr = wrk.lookup("127.0.0.1", ports[#threads % #ports + 1])[1] end
  table.insert(threads, thread)
end

local function urlencode(s)
  return (s:gsub("[^%w%-%._%*]", function(c)
    if c == " " then return "+" end
    return string.format("%%%02X", string.byte(c))
  end))
end

local function post(session, cmd)
  local body = "AppId=TQuellor&Session_Id=" .. urlencode(session) .. "&Cmd=" .. urlencode(cmd)
  return wrk.format("POST", "/", { ["Content-Type"] = "application/x-www-form-urlencoded" }, body)
end

function init(args)
  mode = args[1] or "title"
  sessions = {}
  for line in io.lines(args[2]) do
    if #line > 0 then table.insert(sessions, line) end
  end
  records = {}
  if mode == "play" and args[3] then
    for line in io.lines(args[3]) do
      local star, time, data = line:match("^(%d+) (%S+) (.*)$")
      if star then table.insert(records, { star = star, time = time, data = data }) end
    end
  end
  counter = 0
  thread_count = #threads > 0 and #threads or 4
  -- The read commands are built once here, so that the client spends per request about
  -- what it spends on nginx's static request and the rates compare the two servers.
  cached = {}
  local positions = tonumber(args[3] or "") or #sessions
  if mode == "title" or mode == "rank" then
    local count = mode == "rank" and math.min(math.max(positions, #sessions), 200000) or #sessions
    for i = 1, count do
      local session = sessions[(thread_no + i) % #sessions + 1]
      if mode == "title" then
        cached[i] = post(session, '{"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"}')
      else
        -- A stride prime to the count visits positions all over the ranking.
        local idx = positions <= #sessions and (i - 1) or ((i - 1) * 7919 + thread_no * 104729) % positions
        cached[i] = post(session, '{"Idx":' .. idx .. ',"Cmd_Id":"TTitle_Service","Job_Id":"TReq_LeaderBoard_Data"}')
      end
    end
  end
end

function request()
  counter = counter + 1
  local n = #sessions
  if #cached > 0 then
    return cached[counter % #cached + 1]
  else
    -- Requests alternate play and submit; a pair shares its player and level. A submit
    -- is for the play sent 16 pairs before, which has finished by then: a thread has 16
    -- connections, so at most 16 of its requests are in flight at once.
    local pair = math.floor((counter - 1) / 2)
    local function player(p) return sessions[(thread_no + p * 4) % n + 1] end
    local function level(p) return p % 200 + 1 end
    local done = pair - 16
    if counter % 2 == 1 or done < 0 then
      return post(player(pair), '{"Level":' .. level(pair) .. ',"Challenger_Id":-1,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Play_Game"}')
    end
    local r = records[level(done)] or { star = "2", time = "12.5", data = "[Data]\\r\\n0=6,12.5\\r\\n" }
    return post(player(done), '{"Level":' .. level(done) .. ',"Star":' .. r.star .. ',"Play_Time":' .. r.time .. ',"Game_Data":"' .. r.data .. '","Game_State":0,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Update_LeaderBoard"}')
  end
end
