-- wrk script for quellor-server: posts one kind of command as the players whose
-- session ids are in a file, one per line.
--   wrk -t4 -c64 -d30s --latency -s load.lua http://127.0.0.1:PORT/ -- MODE SESSIONS
-- MODE: title (title data), rank (one level-ranking row), play (play then submit,
-- alternating, each pair as one player).

local threads = {}

function setup(thread)
  thread:set("thread_no", #threads)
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
  counter = 0
  thread_count = #threads > 0 and #threads or 4
  -- The read commands are built once here, so that the client spends per request about
  -- what it spends on nginx's static request and the rates compare the two servers.
  cached = {}
  if mode == "title" or mode == "rank" then
    for i = 1, #sessions do
      local session = sessions[(thread_no + i) % #sessions + 1]
      if mode == "title" then
        cached[i] = post(session, '{"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Title_Data"}')
      else
        cached[i] = post(session, '{"Idx":' .. (i - 1) .. ',"Cmd_Id":"TTitle_Service","Job_Id":"TReq_LeaderBoard_Data"}')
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
    -- Requests alternate play and submit; a pair shares its player and level.
    local pair = math.floor((counter - 1) / 2)
    local session = sessions[(thread_no + pair * 4) % n + 1]
    local level = pair % 200 + 1
    if counter % 2 == 1 then
      return post(session, '{"Level":' .. level .. ',"Challenger_Id":-1,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Play_Game"}')
    end
    return post(session, '{"Level":' .. level .. ',"Star":2,"Play_Time":12.5,"Game_Data":"[Data]\\r\\n0=6,12.5\\r\\n","Game_State":0,"Cmd_Id":"TTitle_Service","Job_Id":"TReq_Update_LeaderBoard"}')
  end
end
