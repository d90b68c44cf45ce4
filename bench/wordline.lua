-- One long line: "word " 1000000 times (or as many as the first argument
-- says), joined, cut into lines, each line cut into its words. Prints the
-- number of lines, the number of words and their total length.
local n = tonumber(arg[1]) or 1000000
local parts = {}
for i = 1, n do parts[i] = "word " end
local text = table.concat(parts)
local lines = {}
for line in (text .. "\n"):gmatch("([^\n]*)\n") do
  local words = {}
  for w in line:gmatch("%S+") do words[#words + 1] = w end
  if #words > 0 then lines[#lines + 1] = words end
end
local words, chars = 0, 0
for _, line in ipairs(lines) do
  for _, w in ipairs(line) do words = words + 1; chars = chars + #w end
end
print(#lines)
print(words)
print(chars)
