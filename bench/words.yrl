// Strings: texts of 20000 words (or as many as the second argument says)
// drawn from a vocabulary of 2000 are built with strcatlist, cut at their
// spaces with strstr and strsub, and their words counted in a hash table of
// 4096 buckets (a tab of lists); 40 texts (or as many as the first argument
// says). Prints the number of words, the number of different words and the
// most frequent one.
fun word i =
  let i * 7919 + 17 -> x in
  let nil -> chars in (
    for j = 0; j < 3 + i % 4 do (
      set chars = (ctoa 'a' + x % 26) :: chars;
      set x = x / 26
    );
    strcatlist chars
  ) ;;

// The random generator: seed, then 75 times seed plus 74, modulo 65537.
fun next seed = (seed * 75 + 74) % 65537 ;;

// Cuts the text at each space and adds one to the counter of each word.
fun countwords text table =
  let 0 -> pos in let strlen text -> len in
  while pos < len do
    let strstr text " " pos -> sp in
    let strsub text pos sp - pos -> w in
    let (strsigni w) & 4095 -> h in (
      let listswitchstr table.h w -> cell in
        if cell == nil then (set table.h = [w {1}] :: table.h; 1)
        else set cell.0 = cell.0 + 1;
      set pos = sp + 1
    ) ;;

fun main args =
  let if args == nil then 40 else atoi hd args -> texts in
  let if (tl args) == nil then 20000 else atoi hd tl args -> length in
  let newtab 2000 nil -> vocabulary in
  let newtab 4096 nil -> table in
  let 1 -> seed in (
    for i = 0; i < 2000 do set vocabulary.i = word i;
    for t = 0; t < texts do
      let nil -> parts in (
        for k = 0; k < length do (
          set seed = next seed;
          let seed % 2000 -> a in (
            set seed = next seed;
            set parts = vocabulary.(a * (seed % 2000) / 2000) :: " " :: parts
          )
        );
        countwords strcatlist parts table
      );
    let 0 -> total in let 0 -> distinct in let nil -> best in let 0 -> bestcount in (
      for b = 0; b < 4096 do
        for e in table.b do
          let e -> [w cell] in (
            set total = total + cell.0;
            set distinct = distinct + 1;
            if cell.0 > bestcount || (cell.0 == bestcount && (strcmp w best) < 0) then (
              set best = w;
              set bestcount = cell.0
            )
          );
      Secholn strcat "words: " itoa total;
      Secholn strcat "distinct: " itoa distinct;
      Secholn strcatlist "most frequent: " :: best :: " " :: (itoa bestcount) :: nil
    )
  );
  0 ;;
