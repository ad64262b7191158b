// Opens web/terrain.html in headless Chromium (Debian's, through
// playwright-core), chooses an archive in its file field as a user does,
// waits until the map has drawn, saves a screenshot and prints, one a line:
//   state STATE | encoding NAME | tilesize N | error TEXT | console TEXT
//   heights H ...   (with Z X Y I,I,...: the heights of those pixels of that
//                    tile as MapLibre is handed them)
// usage: render_page.mjs PAGE ARCHIVE SCREENSHOT [Z X Y PIXELS]
import { chromium } from "playwright-core";

const [page, archive, screenshot, z, x, y, pixels] = process.argv.slice(2);
// WebGL through SwiftShader, Chromium's software renderer; no sandbox only
// where it cannot run, as root.
const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist"];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = await chromium.launch({ executablePath: process.env.KORVALE_CHROMIUM || "/usr/bin/chromium", args });
const lines = [];
try {
  const tab = await browser.newPage({ viewport: { width: 900, height: 640 } });
  tab.on("console", (message) => {
    if (message.type() === "error") lines.push(`console ${message.text()}`);
  });
  tab.on("pageerror", (error) => lines.push(`console ${error}`));
  await tab.goto(new URL(`file://${page}`).href);
  await tab.setInputFiles("#file", archive);
  await tab.waitForFunction(() => ["ready", "error"].includes(window.korvale.state), null, { timeout: 240000 });
  const state = await tab.evaluate(() => window.korvale);
  lines.push(`state ${state.state}`, `encoding ${state.encoding}`, `tilesize ${state.tileSize}`);
  if (state.error) lines.push(`error ${state.error}`);
  await tab.screenshot({ path: screenshot });
  if (pixels) {
    const heights = await tab.evaluate(([tz, tx, ty, p]) => window.korvale.heightsAt(tz, tx, ty, p),
                                       [+z, +x, +y, pixels.split(",").map(Number)]);
    lines.push(`heights ${heights.join(" ")}`);
  }
} finally {
  await browser.close();
}
process.stdout.write(lines.join("\n") + "\n");
