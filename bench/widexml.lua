-- One XML element with 500000 children (or as many as the first argument
-- says), each holding a short text, read into a tree of tables by a small
-- parser of elements and text. Prints the number of children and the total
-- length of their texts.
local n = tonumber(arg[1]) or 500000
local parts = {"<r>"}
for i = 1, n do parts[#parts + 1] = "<c>x</c>" end
parts[#parts + 1] = "</r>"
local text = table.concat(parts)

-- The element at pos: its table and the position after it.
local function element(pos)
  local name, after = text:match("^<([%w_]+)>()", pos)
  local node = {tag = name, sub = {}}
  pos = after
  while true do
    local close = text:match("^</[%w_]+>()", pos)
    if close then return node, close end
    if text:sub(pos, pos) == "<" then
      local child
      child, pos = element(pos)
      node.sub[#node.sub + 1] = child
    else
      local stop = text:find("<", pos, true)
      node.sub[#node.sub + 1] = text:sub(pos, stop - 1)
      pos = stop
    end
  end
end

local root = element(1)
local children, chars = 0, 0
for _, c in ipairs(root.sub) do
  if type(c) == "table" then
    children = children + 1
    if type(c.sub[1]) == "string" then chars = chars + #c.sub[1] end
  end
end
print(children)
print(chars)
