-- Integer loops: ten million turns of arithmetic on locals.
local acc = 0
for i = 0, 9999 do
  for j = 0, 999 do
    acc = (acc + (i * j) % 7 + ((i ~ j) & 3)) & 0xFFFFFF
  end
end
print(acc)
