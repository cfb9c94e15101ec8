// Makes COUNT zh_CN phone numbers with faker-js and prints the time of the loop alone: node's start-up
// and the import are not counted. Usage: node phone_numbers.mjs [COUNT] [RUNS]   (default 1000000 3)
import { fakerZH_CN } from '@faker-js/faker';

const count = Number(process.argv[2] ?? 1000000);
const runs = Number(process.argv[3] ?? 3);

const times = [];
let keep = 0;  // every number is used, so that the loop cannot be dropped
for (let run = 0; run < runs; ++run) {
  const begin = process.hrtime.bigint();
  for (let i = 0; i < count; ++i) keep += fakerZH_CN.phone.number().length;
  times.push(Number(process.hrtime.bigint() - begin) / 1e9);
}
const sorted = [...times].sort((a, b) => a - b);
console.log(`faker-js ${count} zh_CN phone numbers: ${times.map((t) => t.toFixed(3)).join(' ')} s`
  + ` (fastest ${sorted[0].toFixed(3)} s, median ${sorted[Math.floor(sorted.length / 2)].toFixed(3)} s;`
  + ` ${keep} characters)`);
